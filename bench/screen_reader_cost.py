#!/usr/bin/env python3
"""What the page's accessibility tree costs: the window's start and its CPU during a download, with the
screen reader (Orca) listening and without one, for each way of letting Chromium build the tree.

    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
        /usr/bin/python3 bench/screen_reader_cost.py [BUILD_DIR] [ROUNDS]     (build/, 5)

Sets up the desktop of tests/e2e/orca_test.py (openbox, speech-dispatcher, Orca) once, then runs in turns,
round after round, the program's own start-up (vantrel-window-probe) with:
  - off:   --disable-renderer-accessibility (what Qt WebEngine 6.4 does on Linux by default),
  - env:   QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY (what the program sets),
  - force: --force-renderer-accessibility,
each once with accessibility switched off on the bus (toolkit-accessibility false: the program stays off the
bus, Orca hears nothing of it) and once with it on (Orca listening). Each run drops the demo site's large,
slowly sent video once the start page is painted and closes the window 5 s later.
Start: process start to painted. CPU: user+system seconds of the program and its browser processes from the
drop to the close. Prints medians and every round.
"""
import os
import select
import statistics
import subprocess
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build"))
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
probe = os.path.join(build, "bench", "vantrel-window-probe")
demo = os.path.join(build, "tools", "demo-site", "demo-site")
site_program = os.path.join(build, "tests", "e2e", "site_program")
# The screen reader test's desktop, set up once: its module reads the programs from the command line.
sys.argv = [sys.argv[0], site_program, demo]
sys.path.insert(0, os.path.join(top, "tests", "e2e"))
import orca_test  # noqa: E402

CLOSE_AFTER_MS = 5000
TICK = os.sysconf("SC_CLK_TCK")
SETTINGS = {
    "off": {"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-renderer-accessibility"},
    "env": {},
    "force": {"QTWEBENGINE_CHROMIUM_FLAGS": "--force-renderer-accessibility"},
}


def session_cpu(session):
    """User+system seconds of every live process in `session`."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == session:
            total += int(fields[11]) + int(fields[12])
    return total / TICK


def run(address, work, setting):
    env = dict(os.environ)
    env.pop("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", None)
    env.update(SETTINGS[setting])
    started = time.monotonic_ns()
    process = subprocess.Popen([probe, "--site", address, "--program-dir", work, "--drop",
                                address + "/index/sunrise-over-the-hills.html", "--close-after", str(CLOSE_AFTER_MS)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env,
                               start_new_session=True)
    seen, cpu = {}, {}
    deadline = time.monotonic() + 60
    for line in process.stdout:
        words = line.split()
        if words and words[0] in ("painted", "dropped", "closing"):
            seen[words[0]] = words[1:]
            cpu[words[0]] = session_cpu(process.pid)
        if "closing" in seen or time.monotonic() > deadline:
            break
    process.wait(30)
    if "closing" not in seen or seen.get("dropped", ["", "0"])[1] != "1":
        raise RuntimeError(f"run {setting}: {seen}")
    return (int(seen["painted"][0]) - started) / 1e9, cpu["closing"] - cpu["dropped"]


def main():
    desktop = orca_test.Desktop()
    site = orca_test.started([demo], stdout=subprocess.PIPE, text=True)
    try:
        if not desktop.speech.wait_for(r"Screen reader on", orca_test.ORCA_START_S):
            sys.exit("Orca did not start")
        ready, _, _ = select.select([site.stdout], [], [], 20)
        if not ready:
            sys.exit("the demo site did not start")
        address = "http://" + site.stdout.readline().split()[1]
        work = os.path.join(orca_test.SESSION.name, "program") + "/"
        os.makedirs(work)
        results = {}
        for round_ in range(rounds + 1):  # the first round warms up and is not counted
            for assistive in ("false", "true"):
                subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility",
                                assistive], check=True, timeout=20)
                time.sleep(0.5)
                for setting in SETTINGS:
                    figures = run(address, work, setting)
                    if round_:
                        results.setdefault((setting, assistive == "true"), []).append(figures)
    finally:
        orca_test.ended(site)
        desktop.stop()
    print(f"{rounds} rounds in turns; start to painted and CPU seconds during {CLOSE_AFTER_MS / 1000:.0f} s of "
          "download, medians (every round)")
    for (setting, assistive), figures in results.items():
        starts = [f[0] for f in figures]
        cpus = [f[1] for f in figures]
        print(f"  {setting:5} {'Orca on ' if assistive else 'Orca off'}  start {statistics.median(starts):.3f} s "
              f"({' '.join(f'{s:.2f}' for s in starts)})   CPU {statistics.median(cpus):.2f} s "
              f"({' '.join(f'{c:.2f}' for c in cpus)})")


if __name__ == "__main__":
    main()
