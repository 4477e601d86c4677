"""The program under KDE's compositor: a virtual KWin, the program native on Wayland and under its XWayland.

    dbus-run-session -- python3 kwin_test.py SITE_PROGRAM KWIN_FAKE_SEAT DRAG_SOURCE

Input goes only through the compositor: KWIN_FAKE_SEAT is a client of KWin's fake-input protocol (pointer,
buttons, keys), kept for the whole test; xdotool would move only XWayland's own pointer. What KWin holds of
each window (its place, its focus, its demand for attention) comes from a KWin script loaded over D-Bus,
which reports back through D-Bus to a name of this test's own.
"""
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_site import DesktopSite, clean_environment, settled, stop_process, wait_for  # noqa: E402

SITE_PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
FAKE_SEAT = sys.argv[2] if len(sys.argv) > 2 else ""
DRAG_SOURCE = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else ""
TOOLS = ("kwin_wayland", "Xwayland", "wl-copy", "wl-paste", "xdotool", "xprop")
WIDTH, HEIGHT = 1600, 1000
CAPTION_X, CAPTION_Y = 200, 25
LOGO_X, LOGO_Y = 4 + 7 + 150, 55 + 7 + 75
KEY_ENTER, KEY_LEFTCTRL, KEY_LEFTALT, KEY_V, KEY_F4 = 28, 29, 56, 47, 62
STEP_S = 0.02  # the pace of a hand moving the pointer
HELD_S = 0.06  # a click held for a moment, as a hand clicks
QUICK_S = 0.09  # the gap between two clicks with no hold, as a touchpad's tap gives
SERVICE = "org.vantrel.DesktopTest"
REPORT = """
var out = [];
var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i], g = c.frameGeometry;
    out.push({pid: c.pid, caption: c.caption, x: g.x, y: g.y, w: g.width, h: g.height, active: c.active,
              attention: c.demandsAttention});
}
callDBus("%(service)s", "/", "%(service)s", "windows", "%(tag)s", JSON.stringify(out));
"""
ACTIVATE = """
var clients = workspace.clientList(), best = null;
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    if (c.pid == %(pid)s && (!best || (c.width * c.height > best.width * best.height) == %(largest)s))
        best = c;
}
if (best)
    workspace.activeClient = best;
callDBus("%(service)s", "/", "%(service)s", "windows", "%(tag)s", "[]");
"""

PLACE = """
var clients = workspace.clientList();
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


def read_text(path):
    with open(path) as file:
        return file.read()


def read_line(stream, timeout=10):
    """A line the process writes, within bounds; "" when none came."""
    if not select.select([stream], [], [], timeout)[0]:
        return ""
    return stream.readline().strip()


class KWin:
    """A virtual KWin with XWayland, its fake-input client and the test's D-Bus name; each ended by its id."""

    def __init__(self):
        self.processes = []
        self.runtime = tempfile.mkdtemp(prefix="vantrel-kwin.")
        os.chmod(self.runtime, 0o700)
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
        env = clean_environment(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, XDG_CONFIG_HOME=config,
                                KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                                QT_QPA_PLATFORM="wayland")
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        self.log = open(os.path.join(self.runtime, "kwin.log"), "w")
        # The session's one program tells the test XWayland's display, and its own id to be ended by.
        session = f"sh -c 'echo $$ $DISPLAY > {started}.part && mv {started}.part {started} && exec sleep 3600'"
        self.kwin = subprocess.Popen([binary, "--virtual", "--width", str(WIDTH), "--height", str(HEIGHT),
                                      "--xwayland", "--no-lockscreen", "--socket", "vantrel-kwin",
                                      "--exit-with-session", session],
                                     env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.processes.append(self.kwin)
        line = wait_for(lambda: read_text(started).split() if os.path.exists(started) else None, 30)
        if not line or len(line) < 2:
            raise RuntimeError("KWin did not start: " + read_text(self.log.name)[-2000:])
        self.session_pid, self.x_display = int(line[0]), line[1]
        self.wayland_display = os.path.join(self.runtime, "vantrel-kwin")
        self.seat = subprocess.Popen([FAKE_SEAT], env=self.client_env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        self.processes.append(self.seat)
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
        env = clean_environment(WAYLAND_DISPLAY=self.wayland_display, XDG_RUNTIME_DIR=self.runtime, **extra)
        env.pop("DISPLAY", None)
        return env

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
        for process in reversed(self.processes):
            stop_process(process)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Program:
    """The program against the loopback site, native on Wayland or under KWin's XWayland."""

    def __init__(self, kwin, site, native):
        self.kwin = kwin
        self.native = native
        self.folder = tempfile.mkdtemp(prefix="vantrel-program.")
        program_folder = os.path.join(self.folder, "program") + "/"
        os.makedirs(program_folder)
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        if native:
            env = kwin.client_env(QT_QPA_PLATFORM="wayland", HOME=home)
        else:
            env = clean_environment(DISPLAY=kwin.x_display, QT_QPA_PLATFORM="xcb", HOME=home)
            env.pop("WAYLAND_DISPLAY", None)
        self.process = subprocess.Popen([SITE_PROGRAM, site.address, program_folder], cwd=self.folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.shown = wait_for(lambda: self.window(), 60)

    def window(self):
        return self.kwin.window_of(self.process.pid)

    def geometry(self):
        w = settled(lambda: (lambda w: w and (w["x"], w["y"], w["w"], w["h"]))(self.window()))
        return w

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


class KWinTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.kwin = cls.site = None
        try:
            cls.kwin = KWin()
            cls.site = DesktopSite()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.site:
            cls.site.stop()
        if cls.kwin:
            cls.kwin.stop()

    def each_program(self):
        for native in (True, False):
            with self.subTest("native Wayland" if native else "XWayland"):
                program = Program(self.kwin, self.site, native)
                try:
                    self.assertIsNotNone(program.shown, "the window shows")
                    yield program
                finally:
                    program.stop()

    def another_program(self, arguments, native=False):
        """Another Qt program, the drag source of the tests: under XWayland (where -geometry places it), or
        native."""
        if native:
            env = self.kwin.client_env(QT_QPA_PLATFORM="wayland")
        else:
            env = clean_environment(DISPLAY=self.kwin.x_display, QT_QPA_PLATFORM="xcb")
            env.pop("WAYLAND_DISPLAY", None)
        process = subprocess.Popen([DRAG_SOURCE] + arguments, env=env, stdout=subprocess.PIPE, text=True,
                                   stderr=subprocess.DEVNULL)
        self.assertEqual(read_line(process.stdout), "shown")
        return process

    def test_text_dragged_from_another_program_onto_the_logo_starts_a_job(self):
        for program in self.each_program():
            pid = program.process.pid
            x, y, _, _ = program.geometry()
            self.site.page_asked.clear()
            self.site.release.clear()
            source = self.another_program([self.site.held_page], native=True)
            try:
                self.assertTrue(wait_for(lambda: self.kwin.window_of(source.pid), 10), "the other program shows")
                self.kwin.place(source.pid, 1300, 700)
                placed = wait_for(lambda: (lambda w: w and (w["x"], w["y"]) == (1300, 700) and w)(
                    self.kwin.window_of(source.pid)), 10)
                self.assertTrue(placed, "the other program is placed")
                boxes = len([w for w in self.kwin.windows() if w["pid"] == pid])
                sx, sy = placed["x"] + 100, placed["y"] + 100
                self.kwin.drag((sx, sy), (x + LOGO_X - sx, y + LOGO_Y - sy), 30)
                answer = read_line(source.stdout)
                print(f"{self.mode(program)}: {answer}", file=sys.stderr)
                self.assertEqual(answer, "drop: taken")
                self.assertTrue(wait_for(lambda: self.site.page_asked.is_set(), 10), "the job asks for the page")
                self.site.release.set()  # the video is missing: the download error comes
                self.assertTrue(wait_for(lambda: len([w for w in self.kwin.windows() if w["pid"] == pid]) > boxes,
                                         30), "the error shows")
                self.kwin.activate(program.window(), largest=False)  # the box
                self.kwin.seat_command(f"key {KEY_ENTER}")
                self.assertTrue(wait_for(lambda: len([w for w in self.kwin.windows() if w["pid"] == pid]) == boxes,
                                         10), "the box is answered")
            finally:
                stop_process(source)
                source.stdout.close()

    def clipboard_holds(self, text):
        out = subprocess.run(["wl-paste", "--no-newline"], env=self.kwin.client_env(), capture_output=True,
                             timeout=10).stdout
        return out == text

    def box_active(self, pid):
        mine = [w for w in self.kwin.windows() if w["pid"] == pid]
        return any(w["active"] for w in sorted(mine, key=lambda w: w["w"] * w["h"])[:-1])

    def mode(self, program):
        return "native" if program.native else "XWayland"

    def test_a_caption_drag_moves_the_window_by_the_drag_exactly(self):
        for program in self.each_program():
            for offset, steps in (((150, 100), 10), ((-40, -30), 40), ((7, -9), 16)):
                x, y, w, h = program.geometry()
                self.kwin.drag((x + CAPTION_X, y + CAPTION_Y), offset, steps)
                moved = program.geometry()
                print(f"{self.mode(program)} caption drag {offset} in {steps} steps: moved by "
                      f"{(moved[0] - x, moved[1] - y)}", file=sys.stderr)
                self.assertEqual(moved, (x + offset[0], y + offset[1], w, h))

    def test_a_click_gives_the_focus_and_a_double_click_maximises_and_restores(self):
        for program in self.each_program():
            for quick in (False, True):
                with self.subTest("quick clicks" if quick else "held clicks"):
                    x, y, w, h = program.geometry()
                    self.kwin.click(x + CAPTION_X, y + CAPTION_Y)
                    self.assertTrue(wait_for(lambda: (program.window() or {}).get("active"), 10), "focused")
                    self.kwin.double_click(x + CAPTION_X, y + CAPTION_Y, quick)
                    maximised = wait_for(lambda: (lambda g: g and g[2] > w and g)(program.geometry()), 10)
                    print(f"{self.mode(program)} {'quick' if quick else 'held'} double click: {maximised}",
                          file=sys.stderr)
                    self.assertTrue(maximised, "maximised")
                    self.kwin.double_click(maximised[0] + CAPTION_X, maximised[1] + CAPTION_Y, quick)
                    self.assertTrue(wait_for(lambda: program.geometry() == (x, y, w, h), 10), "restored")

    def test_attention_while_covered_goes_out_at_once_and_is_withdrawn_once_the_window_is_active(self):
        for program in self.each_program():
            pid = program.process.pid
            x, y, _, _ = program.geometry()
            self.site.video_asked.clear()
            self.site.release.clear()
            clipboard = subprocess.Popen(["wl-copy", "--foreground"], env=self.kwin.client_env(),
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cover = spy = None
            try:
                clipboard.stdin.write(self.site.held_page.encode())
                clipboard.stdin.close()
                self.assertTrue(wait_for(lambda: self.clipboard_holds(self.site.held_page.encode()), 10),
                                "the clipboard is filled")
                self.kwin.click(x + LOGO_X, y + LOGO_Y)
                self.assertTrue(wait_for(lambda: (program.window() or {}).get("active"), 10), "focused")
                self.kwin.keys(KEY_LEFTCTRL, KEY_V)
                self.assertTrue(wait_for(lambda: self.site.video_asked.is_set(), 20), "the job fetches the video")
                # Another window covers the program and has the focus.
                cover = self.another_program(["-geometry", "1500x950+0+0"])
                covering = wait_for(lambda: self.kwin.window_of(cover.pid), 10)
                self.assertTrue(covering, "the other window shows")
                self.kwin.activate(covering)
                self.assertTrue(wait_for(lambda: (self.kwin.window_of(cover.pid) or {}).get("active"), 10),
                                "the other window is active")
                self.assertFalse(program.window()["attention"], "no request yet")
                if not program.native:
                    # Qt's X11 plugin takes a window's focus out as lost only after a time of its own (400 ms)
                    # in which no other window of its own takes it, an end nothing outside the program sees.
                    time.sleep(1.5)
                boxes = len([w for w in self.kwin.windows() if w["pid"] == pid])
                if not program.native:
                    x11 = clean_environment(DISPLAY=self.kwin.x_display)
                    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name",
                                             "^Vantrel 1.2$"], env=x11, capture_output=True, text=True,
                                            timeout=10).stdout.split()
                    self.assertTrue(window, "the window's X11 id")
                    spy_log = os.path.join(program.folder, "state.log")
                    with open(spy_log, "w") as log:
                        spy = subprocess.Popen(["xprop", "-spy", "-id", window[0], "_NET_WM_STATE"], env=x11,
                                               stdout=log, stderr=subprocess.DEVNULL)
                    self.assertTrue(wait_for(lambda: "_NET_WM_STATE" in read_text(spy_log), 10), "the spy")
                self.site.release.set()  # the video is missing: the download error comes
                self.assertTrue(wait_for(lambda: len([w for w in self.kwin.windows() if w["pid"] == pid]) > boxes,
                                         30), "the error shows")
                if program.native:
                    asked = wait_for(lambda: (program.window() or {}).get("attention"), 1)
                else:
                    # KWin gives the box the focus as it comes up, and the program takes its request back
                    # then: what went out is seen on the window's X11 state.
                    asked = wait_for(lambda: "DEMANDS_ATTENTION" in read_text(spy_log), 1)
                print(f"{self.mode(program)} attention within 1 s of the box: {bool(asked)}", file=sys.stderr)
                self.assertTrue(asked, "the window asked for attention")
                if not (program.window() or {}).get("attention"):
                    self.assertTrue(self.box_active(pid), "taken back only once the box is active")
                self.kwin.activate(program.window())
                self.assertTrue(wait_for(lambda: (program.window() or {}).get("attention") is False, 10),
                                "withdrawn once active")
                self.kwin.activate(program.window(), largest=False)  # the box
                self.kwin.seat_command(f"key {KEY_ENTER}")
                self.assertTrue(wait_for(lambda: len([w for w in self.kwin.windows() if w["pid"] == pid]) == boxes,
                                         10), "the box is answered")
            finally:
                stop_process(spy)
                stop_process(clipboard)
                stop_process(cover)
                if cover:
                    cover.stdout.close()

    def test_alt_f4_after_a_caption_click_closes_the_program(self):
        for program in self.each_program():
            x, y, _, _ = program.geometry()
            self.kwin.click(x + CAPTION_X, y + CAPTION_Y)
            self.assertTrue(wait_for(lambda: (program.window() or {}).get("active"), 10), "focused")
            self.kwin.keys(KEY_LEFTALT, KEY_F4)
            self.assertTrue(wait_for(lambda: program.process.poll() is not None, 20), "Alt+F4 closed it")


if __name__ == "__main__":
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if dbus is None:
        missing.append("python3-dbus python3-gi")
    if not FAKE_SEAT or not DRAG_SOURCE:
        missing.append("the fake-input client (plasma-wayland-protocols, libwayland-dev at build time)")
    if missing:
        print("SKIPPED: not installed: " + " ".join(missing), file=sys.stderr)
        sys.exit(77)
    DBusGMainLoop(set_as_default=True)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
