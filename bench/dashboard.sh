#!/usr/bin/env bash
# The dashboard under load and at rest:
#  - requests per second and p99 latency of an authenticated GET /api/credentials
#    (Connection: close), measured with wrk, side by side with nginx serving a small static file
#    on loopback in the same run;
#  - idle memory (RSS and PSS) of `ui` with its bridge connected to the fake service.
# Needs a build (scripts/build vontari-ro-rirado fake-vontari-service), wrk and nginx
# (scripts/install-deps --tests). Usage: bench/dashboard.sh [seconds per wrk run, default 10]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VRR_BUILD_DIR:-build}
secs=${1:-10}
bin=$build/vontari-ro-rirado
fake=$build/tests/fake-vontari-service
for tool in wrk nginx; do
  command -v $tool >/dev/null || { echo "$tool is missing: run scripts/install-deps --tests" >&2; exit 1; }
done
[ -x "$bin" ] && [ -x "$fake" ] || { echo "build $bin and $fake first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

fake_port=$(free_port)
"$fake" --port "$fake_port" >"$work/fake.log" 2>&1 &
pids+=($!)

ui_port=$(free_port)
mkdir -p "$work/home"
HOME=$work/home VONTARI_API_URL=http://127.0.0.1:$fake_port VONTARI_API_KEY=demo-key \
  VONTARI_API_SECRET=demo-secret VONTARI_SYNC_MCP=0 VONTARI_LOG=info NO_COLOR=1 \
  "$bin" ui --port "$ui_port" --no-open >"$work/ui.log" 2>&1 &
ui_pid=$!
pids+=($ui_pid)
for _ in $(seq 100); do [ -s "$work/home/.vontari/dashboard_token" ] && break; sleep 0.1; done
token=$(cat "$work/home/.vontari/dashboard_token")

mkdir -p "$work/nginx/html" "$work/nginx/logs"
printf '{"api_url":"http://127.0.0.1","email":null,"has_api_key":true}' >"$work/nginx/html/small.json"
nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    location / { root $work/nginx/html; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
pids+=($!)
sleep 1

run_wrk() {  # name url [header]
  local out
  out=$(wrk -t1 -c16 -d"${secs}s" --latency -H "Connection: close" ${3:+-H "$3"} "$2")
  local rps p99
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  printf '%-34s %12s req/s   p99 %s\n' "$1" "$rps" "$p99"
}

echo "wrk: 1 thread, 16 connections, ${secs}s each, Connection: close"
run_wrk "dashboard GET /api/credentials" "http://127.0.0.1:$ui_port/api/credentials" \
  "Authorization: Bearer $token"
run_wrk "nginx static file" "http://127.0.0.1:$nginx_port/small.json"

# Idle memory after the load has passed and the bridge has settled.
sleep 5
awk '/^Rss:/ {r=$2} /^Pss:/ {p=$2}
     END {printf "ui idle memory (bridge connected):  RSS %.1f MB   PSS %.1f MB\n", r/1024, p/1024}' \
  "/proc/$ui_pid/smaps_rollup"
grep -q "Handshake confirmed" "$work/ui.log" || \
  echo "(note: the bridge did not report a hub handshake; see the ui log)" >&2
