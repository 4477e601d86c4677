"""The program under KDE's compositor: a virtual KWin, the program native on Wayland and under its XWayland.

    dbus-run-session -- python3 kwin_test.py SITE_PROGRAM KWIN_FAKE_SEAT DRAG_SOURCE

Input goes only through the compositor: KWIN_FAKE_SEAT is a client of KWin's fake-input protocol (pointer,
buttons, keys), kept for the whole test; xdotool would move only XWayland's own pointer. What KWin holds of
each window (its place, its focus, its demand for attention) comes from a KWin script loaded over D-Bus,
which reports back through D-Bus to a name of this test's own.
"""
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compositor_checks  # noqa: E402
from compositor_checks import HELD_S, QUICK_S, STEP_S, TOOLS, CompositorChecks, read_line, read_text  # noqa: E402
from desktop_session import DesktopSession  # noqa: E402
from desktop_site import wait_for  # noqa: E402

SITE_PROGRAM = sys.argv[1] if len(sys.argv) > 1 else ""
FAKE_SEAT = sys.argv[2] if len(sys.argv) > 2 else ""
DRAG_SOURCE = sys.argv[3] if len(sys.argv) > 3 else ""
WIDTH, HEIGHT = 1600, 1000
SERVICE = "org.vantrel.DesktopTest"
# Where KWin 5 and KWin 6 differ: the window list and the active window are named anew in KWin 6.
WORKSPACE = """
var clients = typeof workspace.windowList === "function" ? workspace.windowList() : workspace.clientList();
function activate(c) {
    if (typeof workspace.windowList === "function")
        workspace.activeWindow = c;
    else
        workspace.activeClient = c;
}
"""
REPORT = WORKSPACE + """
var out = [];
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i], g = c.frameGeometry;
    out.push({pid: c.pid, caption: c.caption, x: g.x, y: g.y, w: g.width, h: g.height, active: c.active,
              attention: c.demandsAttention});
}
callDBus("%(service)s", "/", "%(service)s", "windows", "%(tag)s", JSON.stringify(out));
"""
ACTIVATE = WORKSPACE + """
var best = null;
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    if (c.pid == %(pid)s && (!best || (c.width * c.height > best.width * best.height) == %(largest)s))
        best = c;
}
if (best)
    activate(best);
callDBus("%(service)s", "/", "%(service)s", "windows", "%(tag)s", "[]");
"""

PLACE = WORKSPACE + """
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    if (c.pid == %(pid)s)
        c.frameGeometry = {x: %(x)s, y: %(y)s, width: c.width, height: c.height};
}
callDBus("%(service)s", "/", "%(service)s", "windows", "%(tag)s", "[]");
"""

try:
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib
except ImportError:  # the skip below names the packages
    dbus = None


class KWin(DesktopSession):
    """A virtual KWin with XWayland, its fake-input client and the test's D-Bus name."""

    def __init__(self):
        super().__init__("kwin")
        self.runtime = self.folder
        # The installed binary carries a file capability that this machine may not grant: a copy drops it.
        binary = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)
        config = os.path.join(self.runtime, "config")
        os.makedirs(config)
        # KWin's own Alt+F4 off: the program's shortcut must close it.
        with open(os.path.join(config, "kglobalshortcutsrc"), "w") as out:
            out.write("[kwin]\nWindow Close=none,Alt+F4,Close Window\n")
        with open(os.path.join(config, "kwinrc"), "w") as out:
            out.write("[Compositing]\nAnimationSpeed=0\n")
        started = os.path.join(self.runtime, "session")
        env = self.environment(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, XDG_CONFIG_HOME=config,
                               KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                               QT_QPA_PLATFORM="wayland")
        # The session's one program tells the test XWayland's display, and its own id to be ended by.
        session = f"sh -c 'echo $$ $DISPLAY > {started}.part && mv {started}.part {started} && exec sleep 3600'"
        self.start([binary, "--virtual", "--width", str(WIDTH), "--height", str(HEIGHT), "--xwayland",
                    "--no-lockscreen", "--socket", "vantrel-kwin", "--exit-with-session", session], env)
        line = wait_for(lambda: read_text(started).split() if os.path.exists(started) else None, 30)
        if not line or len(line) < 2:
            raise RuntimeError("KWin did not start: " + self.log_end())
        self.session_pid, self.x_display = int(line[0]), line[1]
        self.wayland_display = os.path.join(self.runtime, "vantrel-kwin")
        self.seat = self.start([FAKE_SEAT], self.client_env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True)
        if read_line(self.seat.stdout) != "ready":
            raise RuntimeError("the fake-input client did not start")
        self.bus = dbus.SessionBus()
        self.reports = {}
        kwin = self

        class Receiver(dbus.service.Object):
            @dbus.service.method(SERVICE, in_signature="ss", out_signature="")
            def windows(self, tag, text):
                kwin.reports[tag] = json.loads(text)

        self.name = dbus.service.BusName(SERVICE, self.bus)
        self.receiver = Receiver(self.bus, "/")
        self.scripting = dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"),
                                        "org.kde.kwin.Scripting")
        self.scripts = 0
        self.pid_to_activate = 0
        self.activate_largest = True
        self.place_at = (0, 0)

    def client_env(self, **extra):
        return self.environment(WAYLAND_DISPLAY=self.wayland_display, XDG_RUNTIME_DIR=self.runtime, **extra)

    def x_env(self, **extra):
        return self.environment(DISPLAY=self.x_display, **extra)  # KWin's XWayland wants no authority

    def script(self, text, timeout=10):
        """Runs a KWin script and gives what it reported, or None when nothing came within the bound."""
        self.scripts += 1
        tag = f"s{self.scripts}"
        path = os.path.join(self.runtime, tag + ".js")
        with open(path, "w") as out:
            out.write(text % {"service": SERVICE, "tag": tag, "pid": self.pid_to_activate,
                              "largest": "true" if self.activate_largest else "false",
                              "x": self.place_at[0], "y": self.place_at[1]})
        self.scripting.loadScript(path, tag, signature="ss")
        self.scripting.start()  # runs the scripts loaded and not yet running
        context = GLib.MainContext.default()
        deadline = time.monotonic() + timeout
        while tag not in self.reports and time.monotonic() < deadline:
            if not context.iteration(False):
                time.sleep(0.01)
        self.scripting.unloadScript(tag)
        return self.reports.pop(tag, None)

    def windows(self):
        return self.script(REPORT) or []

    def window_of(self, pid):
        """The process's largest window as KWin holds it."""
        found = [w for w in self.windows() if w["pid"] == pid]
        return max(found, key=lambda w: w["w"] * w["h"]) if found else None

    def activate(self, window, largest=True):
        """What a click on the window's task does: KWin makes the process's largest (or smallest) window
        active."""
        self.pid_to_activate, self.activate_largest = window["pid"], largest
        self.script(ACTIVATE)

    def place(self, pid, x, y):
        """Puts the process's windows at x, y, as a move by the window manager does."""
        self.pid_to_activate, self.place_at = pid, (x, y)
        self.script(PLACE)

    def seat_command(self, line):
        self.seat.stdin.write(line + "\n")
        self.seat.stdin.flush()
        answer = read_line(self.seat.stdout)
        if answer != "ok":
            raise RuntimeError(f"fake input: {line!r} gave {answer!r}")

    def click(self, x, y):
        self.seat_command(f"move {x} {y}")
        self.seat_command("down")
        time.sleep(HELD_S)
        self.seat_command("up")

    def double_click(self, x, y, quick):
        self.seat_command(f"move {x} {y}")
        for _ in range(2):
            self.seat_command("down")
            if not quick:
                time.sleep(HELD_S)
            self.seat_command("up")
            time.sleep(QUICK_S if quick else HELD_S)

    def drag(self, start, offset, steps):
        x, y = start
        self.seat_command(f"move {x} {y}")
        self.seat_command("down")
        time.sleep(HELD_S)
        for step in range(1, steps + 1):
            self.seat_command(f"move {x + round(offset[0] * step / steps)} {y + round(offset[1] * step / steps)}")
            time.sleep(STEP_S)  # the pace of the hand, not a wait for anything
        self.seat_command("up")

    def keys(self, *codes):
        """Holds each key but the last, strikes the last, lets the held ones go."""
        for code in codes[:-1]:
            self.seat_command(f"press {code}")
        self.seat_command(f"key {codes[-1]}")
        for code in reversed(codes[:-1]):
            self.seat_command(f"release {code}")

    def stop(self):
        try:
            os.kill(self.session_pid, 15)
        except (AttributeError, ProcessLookupError):
            pass
        super().stop()


class KWinTest(CompositorChecks, unittest.TestCase):
    make_desktop = KWin


if __name__ == "__main__":
    missing = [tool for tool in ("kwin_wayland",) + TOOLS if shutil.which(tool) is None]
    if dbus is None:
        missing.append("python3-dbus python3-gi")
    if not FAKE_SEAT or not DRAG_SOURCE:
        missing.append("the fake-input client (plasma-wayland-protocols, libwayland-dev at build time)")
    if missing:
        print("SKIPPED: not installed: " + " ".join(missing), file=sys.stderr)
        sys.exit(77)
    DBusGMainLoop(set_as_default=True)
    compositor_checks.use(SITE_PROGRAM, DRAG_SOURCE)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
