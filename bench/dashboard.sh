#!/usr/bin/env bash
# The dashboard under load and at rest:
#  - requests per second and p99 latency of an authenticated GET /api/credentials
#    (Connection: close), measured with wrk, side by side with nginx serving a small static file
#    on loopback in the same run;
#  - idle memory (RSS and PSS) of `ui` with its bridge connected to the fake service.
# The two wrk runs alternate (dashboard, nginx, dashboard, nginx) and each side's figure is the
# mean of its two runs. Memory is read once the bridge has connected and settled, before the
# load, and again after it. Besides the text, prints "figure <name> <value>" lines for
# scripts/bench.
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
for _ in $(seq 100); do grep -q "Handshake confirmed" "$work/ui.log" && break; sleep 0.1; done
grep -q "Handshake confirmed" "$work/ui.log" || \
  echo "(note: the bridge did not report a hub handshake; see the ui log)" >&2

memory() {  # label figure-prefix
  awk -v label="$1" -v fig="$2" '/^Rss:/ {r=$2} /^Pss:/ {p=$2}
       END {printf "ui memory, %-28s RSS %.1f MB   PSS %.1f MB\n", label ":", r/1024, p/1024
            printf "figure %s_rss_kib %d\nfigure %s_pss_kib %d\n", fig, r, fig, p}' \
    "/proc/$ui_pid/smaps_rollup"
}
# Idle: connected, the first keep-alives exchanged, nothing asked of it yet.
sleep 3
memory "idle, bridge connected" ui_idle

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

declare -A total
run_wrk() {  # key name url [header]
  local out
  out=$(wrk -t1 -c16 -d"${secs}s" --latency -H "Connection: close" ${4:+-H "$4"} "$3")
  local rps p99
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  printf '%-34s %12s req/s   p99 %s\n' "$2" "$rps" "$p99"
  total[$1]=$(awk -v a="${total[$1]:-0}" -v b="$rps" 'BEGIN {print a + b}')
}

echo "wrk: 1 thread, 16 connections, ${secs}s each, Connection: close"
for _ in 1 2; do
  run_wrk dashboard "dashboard GET /api/credentials" \
    "http://127.0.0.1:$ui_port/api/credentials" "Authorization: Bearer $token"
  run_wrk nginx "nginx static file" "http://127.0.0.1:$nginx_port/small.json"
done
echo "figure dashboard_rps $(awk -v t="${total[dashboard]}" 'BEGIN {print t / 2}')"
echo "figure nginx_rps $(awk -v t="${total[nginx]}" 'BEGIN {print t / 2}')"

# After the load has passed and the bridge has settled.
sleep 5
memory "after the load" ui_after_load
