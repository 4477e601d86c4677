#!/usr/bin/env python3
"""Start and close of the window, against the bare browser view, on the demo site.

    bench/window_start_close.py [BUILD_DIR] [ROUNDS]      (BUILD_DIR defaults to build/, ROUNDS to 5)

Starts the demo site on a free loopback port, then runs in turns, after one unmeasured warm-up run of each:
  - the program (vantrel-window-probe: the program's own start-up) until the start page is painted in wb1,
    then its window closed with nothing running;
  - the bare view (vantrel-bare-view: one QWebEngineView) until it has painted the page, then closed;
  - the program again, a link to the demo site's large, slowly sent video dropped once the page is painted,
    and the window closed a second later during the download.
Start: process start to painted. Close: the window's close to the end of the process. Prints the medians,
start program/bare (the program's starts of both runs pooled) and close program - bare. Runs on a virtual display (xvfb-run) when there is none.
"""
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

RUN_TIMEOUT_S = 60
IDLE_CLOSE_AFTER_MS = 500
DOWNLOAD_CLOSE_AFTER_MS = 1000
SLOW_VIDEO_PAGE = "/index/sunrise-over-the-hills.html"


def main():
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        if not shutil.which("xvfb-run"):
            sys.exit("no display and no xvfb-run")
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, *sys.argv])
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if not 1 <= rounds <= 100:
        sys.exit("ROUNDS: 1 to 100")
    probe = os.path.join(build, "bench", "vantrel-window-probe")
    bare = os.path.join(build, "bench", "vantrel-bare-view")
    demo = os.path.join(build, "tools", "demo-site", "demo-site")
    for program in (probe, bare, demo):
        if not os.access(program, os.X_OK):
            sys.exit(f"build {program} first (targets vantrel-window-probe vantrel-bare-view demo-site)")
    for name in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        os.environ.pop(name, None)

    work = tempfile.mkdtemp(prefix="vantrel-window-bench.")
    site = subprocess.Popen([demo, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        line = read_line(site, time.monotonic() + 10)
        if not line or not line.startswith("listening "):
            sys.exit("the demo site did not start")
        address = "http://" + line.split()[1]
        program_dir = os.path.join(work, "program")
        os.mkdir(program_dir)
        real = [probe, "--site", address, "--program-dir", program_dir]
        runs = {
            "program": real + ["--close-after", str(IDLE_CLOSE_AFTER_MS)],
            "bare": [bare, address + "/blankbreak.html", "--close-after", str(IDLE_CLOSE_AFTER_MS)],
            "download": real + ["--drop", address + SLOW_VIDEO_PAGE, "--close-after", str(DOWNLOAD_CLOSE_AFTER_MS)],
        }
        for name, command in runs.items():
            run(command, work, name == "download")
        results = {name: [] for name in runs}
        for _ in range(rounds):
            for name, command in runs.items():
                results[name].append(run(command, work, name == "download"))
    finally:
        site.terminate()
        site.wait(5)
        shutil.rmtree(work, ignore_errors=True)

    def med(name, field):
        return statistics.median(r[field] for r in results[name])

    print(f"{rounds} rounds in turns on {os.environ.get('DISPLAY', 'wayland')}, seconds, median (all rounds)")
    for name in runs:
        starts = " ".join(f"{r['start']:.3f}" for r in results[name])
        closes = " ".join(f"{r['close']:.3f}" for r in results[name])
        print(f"  {name:9} start {med(name, 'start'):.3f} ({starts})   close {med(name, 'close'):.3f} ({closes})")
    # Both runs of the program are the same up to the paint: their starts are pooled.
    program_start = statistics.median(r["start"] for name in ("program", "download") for r in results[name])
    print(f"program start, both runs: {program_start:.3f}   start program/bare {program_start / med('bare', 'start'):.2f}")
    print(f"close program - bare: idle {med('program', 'close') - med('bare', 'close'):+.3f} s, "
          f"during a download {med('download', 'close') - med('bare', 'close'):+.3f} s")

def read_line(process, deadline):
    while time.monotonic() < deadline:
        ready, _, _ = select.select([process.stdout], [], [], max(0.0, deadline - time.monotonic()))
        if ready:
            return process.stdout.readline()
    return None


def run(command, work, download):
    """Runs one program to its end; returns the seconds from start to painted and from close to end."""
    log = open(os.path.join(work, "stderr.log"), "w")
    started = time.monotonic_ns()
    # A session of its own, so a stuck run goes with its browser processes.
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=log, text=True, start_new_session=True)
    seen = {}
    deadline = time.monotonic() + RUN_TIMEOUT_S
    try:
        while "closing" not in seen:
            line = read_line(process, deadline)
            if not line:
                raise RuntimeError(f"no close seen from {' '.join(command)}: {seen}")
            words = line.split()
            if words and words[0] in ("painted", "dropped", "closing"):
                seen[words[0]] = words[1:]
            elif line.startswith("message: "):
                raise RuntimeError(f"unexpected {line.strip()}")
        process.wait(max(1, deadline - time.monotonic()))
        ended = time.monotonic_ns()
    except BaseException:
        # A stuck run, or Ctrl+C: the run goes with its browser processes.
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    finally:
        log.close()
    if download and seen.get("dropped", ["", "0"])[1] != "1":
        raise RuntimeError("the download was not running when the window closed")
    return {
        "start": (int(seen["painted"][0]) - started) / 1e9,
        "close": (ended - int(seen["closing"][0])) / 1e9,
    }


if __name__ == "__main__":
    main()
