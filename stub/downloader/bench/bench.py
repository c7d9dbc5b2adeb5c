#!/usr/bin/env python3
"""Transfer benchmark: stubfetch against curl on a large file served by nginx on 127.0.0.1.

Prints, from one run:
  - plain transfer time, stubfetch / curl -o                         (aim: at most 1.1)
  - verified fresh transfer, stubfetch --verified / (curl -o + sha1sum) (aim: at most 1.0)
  - after cutting the target at 50 %: bytes nginx sent for the file, against the rest
    (aim: at most the rest plus one 1 MiB block)
  - a plain download through a rate-limited location, stopped with Ctrl-C after a second and run
    again: bytes nginx sent for the second run, against the rest (aim: the rest plus the 1-byte
    size probe)
  - peak memory of stubfetch                                          (aim: under 64 MiB)

Times are medians of several rounds with the tools' order alternating, because a shared
machine is noisy. Usage: bench.py [--build DIR] [--size-mib N] [--rounds N] [--workdir DIR]
"""

import argparse
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

BLOCK = 1 << 20
NGINX = "/usr/sbin/nginx"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


class Nginx:
    def __init__(self, root, work, slow_rate):
        self.work = work
        self.port = free_port()
        os.makedirs(os.path.join(work, "logs"), exist_ok=True)
        os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
        self.access_log = os.path.join(work, "logs", "access.log")
        error_log = os.path.join(work, "logs", "error.log")
        temp = os.path.join(work, "tmp")
        config = os.path.join(work, "nginx.conf")
        with open(config, "w") as out:
            out.write(f"""daemon off;
master_process off;
worker_processes 1;
error_log {error_log};
pid {work}/logs/nginx.pid;
events {{ worker_connections 128; }}
http {{
  log_format transfer escape=none '$request_uri|$status|$body_bytes_sent|$http_range';
  access_log {self.access_log} transfer;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path {temp};
  proxy_temp_path {temp};
  fastcgi_temp_path {temp};
  uwsgi_temp_path {temp};
  scgi_temp_path {temp};
  server {{
    listen 127.0.0.1:{self.port};
    root {root};
    location /slow/ {{ alias {root}/; limit_rate {slow_rate}; }}
  }}
}}
""")
        self.process = subprocess.Popen([NGINX, "-p", work, "-c", config, "-e", error_log])
        if not wait_for_port(self.port):
            self.stop()
            sys.exit("nginx did not start; see " + error_log)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def entries(self):
        with open(self.access_log) as log:
            return [line.rstrip("\n").split("|") for line in log if line.strip()]

    def stop(self):
        self.process.terminate()
        self.process.wait()


def run(command):
    """Runs a command after flushing dirty pages; returns (seconds, peak RSS in KiB)."""
    os.sync()
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed, usage.ru_maxrss


def remove(path):
    if os.path.exists(path):
        os.remove(path)


def make_file(path, size):
    with open(path, "wb") as out:
        left = size
        while left:
            piece = min(left, 8 * BLOCK)
            out.write(os.urandom(piece))
            left -= piece


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    parser.add_argument("--build", default=os.environ.get("BUILD_DIR", os.path.join(root, "build")))
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--workdir", default=None, help="disk-backed folder (default: /var/tmp)")
    args = parser.parse_args()

    stubfetch = os.path.join(args.build, "bin", "stubfetch")
    blockmeta = os.path.join(args.build, "bin", "blockmeta")
    for tool in (stubfetch, blockmeta, NGINX, shutil.which("curl"), shutil.which("sha1sum")):
        if not tool or not os.path.exists(tool):
            sys.exit(f"missing: {tool} (build first, or pass --build)")

    work = tempfile.mkdtemp(prefix="stubfetch-bench-", dir=args.workdir or "/var/tmp")
    nginx = None
    try:
        www = os.path.join(work, "www")
        os.makedirs(www)
        package = os.path.join(www, "pkg.bin")
        size = args.size_mib * BLOCK
        print(f"Preparing a {args.size_mib} MiB file in {work} ...", flush=True)
        make_file(package, size)
        subprocess.run([blockmeta, package], check=True, stdout=subprocess.DEVNULL)
        nginx = Nginx(www, os.path.join(work, "nginx"), slow_rate=size // 4)
        url = nginx.url("/pkg.bin")
        target = os.path.join(work, "target.bin")
        copy = os.path.join(work, "curl.bin")

        times = {"curl": [], "stubfetch": [], "curl+sha1sum": [], "stubfetch --verified": []}
        peak = 0
        for round_number in range(args.rounds):
            print(f"Round {round_number + 1}/{args.rounds} ...", flush=True)
            jobs = [
                ("curl", ["curl", "-s", "-o", copy, url], copy),
                ("stubfetch", [stubfetch, url, target, "--quiet"], target),
                ("curl+sha1sum", ["sh", "-c", f'curl -s -o "{copy}" "{url}" && sha1sum "{copy}"'], copy),
                ("stubfetch --verified", [stubfetch, url, target, "--verified", "--quiet"], target),
            ]
            if round_number % 2:
                jobs.reverse()
            for name, command, output in jobs:
                remove(output)
                seconds, rss = run(command)
                times[name].append(seconds)
                if name.startswith("stubfetch"):
                    peak = max(peak, rss)
                remove(output)

        # Resumption: a complete verified download, cut at half, fetched again.
        run([stubfetch, url, target, "--verified", "--quiet"])
        os.truncate(target, size // 2)
        before = len(nginx.entries())
        _, rss = run([stubfetch, url, target, "--verified", "--quiet"])
        peak = max(peak, rss)
        time.sleep(0.5)  # nginx logs a request once it has ended
        sent = sum(int(entry[2]) for entry in nginx.entries()[before:] if entry[0] == "/pkg.bin")
        rest = size - size // 2
        intact = subprocess.run(["cmp", "-s", package, target]).returncode == 0

        # Plain resumption: about a quarter arrives before Ctrl-C; the next run asks for the rest.
        slow_url = nginx.url("/slow/pkg.bin")
        remove(target)
        os.sync()
        stopped = subprocess.Popen([stubfetch, slow_url, target, "--quiet"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        stopped.send_signal(signal.SIGINT)
        stopped.wait()
        kept = os.path.getsize(target) if os.path.exists(target) else 0
        before = len(nginx.entries())
        _, rss = run([stubfetch, slow_url, target, "--quiet"])
        peak = max(peak, rss)
        time.sleep(0.5)  # nginx logs a request once it has ended
        sent_plain = sum(int(entry[2]) for entry in nginx.entries()[before:] if entry[0] == "/slow/pkg.bin")
        intact_plain = subprocess.run(["cmp", "-s", package, target]).returncode == 0
        remove(target)

        median = {name: statistics.median(values) for name, values in times.items()}
        print()
        print(f"File size:                       {size} bytes ({args.size_mib} MiB), {args.rounds} rounds")
        for name, value in median.items():
            print(f"  {name:<30} {value:8.3f} s  (median of {', '.join(f'{v:.3f}' for v in times[name])})")
        plain = median["stubfetch"] / median["curl"]
        verified = median["stubfetch --verified"] / median["curl+sha1sum"]
        print(f"Plain:    stubfetch / curl -o                 = {plain:.3f}  (aim <= 1.1)")
        print(f"Verified: stubfetch --verified / curl+sha1sum = {verified:.3f}  (aim <= 1.0)")
        print(f"Resume after a cut at 50 %: server sent {sent} bytes for the file; rest {rest};"
              f" limit {rest + BLOCK}; ratio {sent / rest:.4f}  ({'ok' if sent <= rest + BLOCK else 'OVER'})"
              f"; file {'intact' if intact else 'DIFFERS'}")
        plain_rest = size - kept
        print(f"Plain resume after Ctrl-C at {100 * kept / size:.0f} %: server sent {sent_plain} bytes;"
              f" rest {plain_rest} + 1 probed; ({'ok' if sent_plain <= plain_rest + 1 else 'OVER'})"
              f"; file {'intact' if intact_plain else 'DIFFERS'}")
        print(f"Peak memory of stubfetch: {peak / 1024:.1f} MiB  (aim < 64 MiB)")
    finally:
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
