#!/usr/bin/env python3
"""The release and the update loop, end to end, from the packages scripts/package makes.

The .deb of the source's version is unpacked into temporary roots (dpkg -x, never the
machine's /usr) and its program runs `ui --background` with a temporary home against the fake
service; a release of a higher version (a second scripts/package run with --version) is served
from a loopback HTTP server. Checked:
  - the dashboard offers the higher version; /api/update/apply replaces the executable with the
    served one and the same port answers with the new version in /api/status;
  - a record whose sha256 does not match leaves the old program running and its file untouched,
    through the dashboard and the terminal `update`;
  - the terminal `update` replaces a background instance, which comes back on its port.

usage: tests/package/update_loop.py FAKE_SERVICE   (from scripts/test, after the normal build)
"""

import functools
import hashlib
import http.server
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "vontari-ro-rirado"
failures = []


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
        if detail:
            print("     " + detail.replace("\n", "\n     "), flush=True)
    return condition


def until(fn, seconds):
    """fn's first true value within the time, else None (waits on events, not a fixed sleep)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            value = fn()
            if value:
                return value
        except (OSError, ValueError):
            pass
        time.sleep(0.1)
    return None


def sha256_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def free_port():
    import socket

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def next_version(version):
    parts = version.split(".")
    parts[-1] = str(int(parts[-1]) + 1)
    return ".".join(parts)


def package(out, *args):
    # The fastest compression: what is checked is the content, not the package's size.
    env = dict(os.environ, VRR_PACKAGE_XZ_LEVEL=os.environ.get("VRR_PACKAGE_XZ_LEVEL", "1"))
    subprocess.run([os.path.join(ROOT, "scripts", "package"), "--out", out, *args], check=True,
                   stdout=subprocess.DEVNULL, env=env)
    with open(os.path.join(out, "version.json")) as f:
        return json.load(f)


def serve(folder):
    """A loopback HTTP server for the folder, on a port of its own; its port."""
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Install:
    """The .deb unpacked into a root of its own, and the environment its program runs in."""

    def __init__(self, work, name, deb, fake_url, record_url):
        self.root = os.path.join(work, name, "root")
        self.home = os.path.join(work, name, "home")
        os.makedirs(self.home)
        subprocess.run(["dpkg", "-x", deb, self.root], check=True)
        # A name of its own: instances are found and stopped by the executable's name (the
        # terminal update stops every other one), so only those started here may carry it.
        self.exe = os.path.join(self.root, "usr", "bin", f"{NAME}-e2e-{os.getpid()}-{name}")
        os.rename(os.path.join(self.root, "usr", "bin", NAME), self.exe)
        # No session bus and no runtime folder: systemctl --user cannot reach the user's real
        # systemd, so nothing is registered outside the temporary home.
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME",
                                 "VONTARI_API_KEY", "VONTARI_API_SECRET", "VONTARI_TOKEN",
                                 "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy")}
        self.env.update(HOME=self.home, USERPROFILE=self.home, VONTARI_LANG="en", NO_COLOR="1",
                        VONTARI_API_URL=fake_url, VONTARI_UPDATE_URL=record_url,
                        VONTARI_SYNC_MCP="0")

    def run(self, *args, timeout=120):
        return subprocess.run([self.exe, *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def pids(self):
        """The processes running this install's program (the file may have been replaced)."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                target = os.readlink(f"/proc/{entry}/exe")
            except OSError:
                continue
            if target.removesuffix(" (deleted)") == self.exe:
                found.append(int(entry))
        return found

    def token(self):
        with open(os.path.join(self.home, ".vontari", "dashboard_token")) as f:
            return f.read().strip()

    def api(self, port, method, path, body=None, timeout=60):
        request = urllib.request.Request(
            f"http://127.0.0.1:{port}{path}", method=method,
            data=None if body is None else json.dumps(body).encode(),
            headers={"Authorization": "Bearer " + self.token(),
                     "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            return json.load(reply)

    def version_on(self, port):
        try:
            return self.api(port, "GET", "/api/status", timeout=3).get("version")
        except (OSError, urllib.error.URLError, ValueError):
            return None

    def start_background(self, port):
        r = self.run("ui", "--no-open", "--background", "--port", str(port))
        check(r.returncode == 0, "the background ui starts", r.stdout + r.stderr)
        version = until(lambda: self.version_on(port), 30)
        check(version is not None, f"the dashboard answers on port {port}", self.logs())
        return version

    def install_autostart(self):
        # Autostart registered: what the terminal `update` looks for to restart an instance.
        folder = os.path.join(self.home, ".config", "autostart")
        os.makedirs(folder)
        with open(os.path.join(folder, NAME + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\n")

    def logs(self):
        text = ""
        for name in ("bridge.err.log", "bridge.out.log"):
            try:
                with open(os.path.join(self.home, ".vontari", name), errors="replace") as f:
                    text += f"--- {name}\n" + f.read()[-3000:]
            except OSError:
                pass
        return text

    def stop(self):
        pids = self.pids()
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        if until(lambda: not self.pids(), 10) is None:
            for pid in self.pids():
                os.kill(pid, signal.SIGKILL)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    fake_program = sys.argv[1]
    work = tempfile.mkdtemp(prefix="vrr-update-loop-")
    fake = None
    installs = []
    try:
        current_dir = os.path.join(work, "current")
        current = package(current_dir)
        version = current["version"]
        deb = os.path.join(current_dir, f"{NAME}_{version}_amd64.deb")
        sums = subprocess.run(["sha256sum", "--check", "--quiet", "SHA256SUMS"], cwd=current_dir,
                              capture_output=True, text=True)
        check(sums.returncode == 0, "SHA256SUMS holds every file of the release", sums.stdout)

        # The higher release, with its download addresses on the loopback server.
        next_dir = os.path.join(work, "next")
        os.makedirs(next_dir)
        port = serve(next_dir)
        newer = next_version(version)
        record = package(next_dir, "--version", newer, "--base-url", f"http://127.0.0.1:{port}",
                         "--no-lintian")
        served = os.path.join(next_dir, os.path.basename(record["downloads"]["linux"]))
        check(record["version"] == newer and sha256_of(served) == record["sha256"],
              f"the {newer} record names its program and that program's sha256")
        bad = dict(record, sha256="0" * 64)
        with open(os.path.join(next_dir, "bad.json"), "w") as f:
            json.dump(bad, f)
        good_url = f"http://127.0.0.1:{port}/version.json"
        bad_url = f"http://127.0.0.1:{port}/bad.json"

        fake_home = os.path.join(work, "fake-home")
        os.makedirs(fake_home)
        fake = subprocess.Popen([fake_program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, env=dict(os.environ, HOME=fake_home))
        line = fake.stdout.readline()
        match = re.search(r"on (http://127\.0\.0\.1:\d+)", line)
        if not check(match is not None, "the fake service starts", line):
            return 1
        fake_url = match.group(1)

        # A record whose sha256 does not match: nothing changes, through either path.
        a = Install(work, "mismatch", deb, fake_url, bad_url)
        installs.append(a)
        a.install_autostart()
        ui_port = free_port()
        check(a.start_background(ui_port) == version, f"the installed program is {version}")
        before = a.pids()
        offer = a.api(ui_port, "GET", "/api/update/check")
        check(offer.get("update_available") is True and offer.get("latest_version") == newer,
              f"the dashboard offers {newer}", json.dumps(offer))
        applied = a.api(ui_port, "POST", "/api/update/apply", {})
        check(applied.get("success") is False and "expected sha256" in json.dumps(applied),
              "the dashboard refuses the download whose sha256 differs", json.dumps(applied))
        r = a.run("update")
        check(r.returncode != 0, "the terminal update refuses it too", r.stdout + r.stderr)
        check(sha256_of(a.exe) == sha256_of(os.path.join(current_dir,
                                                         f"{NAME}-{version}-linux-x86_64")),
              "the installed program is untouched")
        check(a.pids() == before and a.version_on(ui_port) == version,
              "the old program still runs and answers", a.logs())
        a.stop()

        # The dashboard's update: verified, swapped in, back on the same port as the new version.
        b = Install(work, "dashboard", deb, fake_url, good_url)
        installs.append(b)
        ui_port = free_port()
        b.start_background(ui_port)
        applied = b.api(ui_port, "POST", "/api/update/apply", {})
        check(applied.get("success") is True and applied.get("version") == newer and
              applied.get("restarting") is True, "the dashboard applies the update",
              json.dumps(applied))
        started = time.monotonic()
        back = until(lambda: b.version_on(ui_port) == newer, 30)
        check(back is not None, f"the same port answers with {newer} "
              f"({time.monotonic() - started:.1f} s after the update)", b.logs())
        check(sha256_of(b.exe) == record["sha256"], "the executable is the served one")
        b.stop()

        # The terminal update with a background instance registered for autostart.
        c = Install(work, "terminal", deb, fake_url, good_url)
        installs.append(c)
        c.install_autostart()
        ui_port = free_port()
        c.start_background(ui_port)
        old = c.pids()
        r = c.run("update")
        check(r.returncode == 0 and "updated successfully" in r.stdout and
              "Restarting background service" in r.stdout, "the terminal update installs it",
              r.stdout + r.stderr)
        back = until(lambda: c.version_on(ui_port) == newer, 30)
        check(back is not None and not set(old) & set(c.pids()),
              f"the background instance runs {newer} on its port", c.logs())
        check(sha256_of(c.exe) == record["sha256"], "the executable is the served one")
    finally:
        for i in installs:
            i.stop()
        if fake is not None:
            fake.terminate()
            fake.wait(10)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"update loop: {len(failures)} check(s) failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
