"""The program under GNOME's compositor: GNOME Shell headless, the program native on Wayland and under its
XWayland.

    dbus-run-session -- python3 gnome_test.py SITE_PROGRAM DRAG_SOURCE

Input goes only through the compositor: mutter's RemoteDesktop D-Bus API (one session for the whole test,
which lives as long as its connection); xdotool would move only XWayland's own pointer. What the shell
holds of each window comes from its Eval, which a small extension of the test's own turns on.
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
from compositor_checks import HELD_S, QUICK_S, STEP_S, TOOLS, CompositorChecks  # noqa: E402
from desktop_session import DesktopSession  # noqa: E402
from desktop_site import wait_for  # noqa: E402

SITE_PROGRAM = sys.argv[1] if len(sys.argv) > 1 else ""
DRAG_SOURCE = sys.argv[2] if len(sys.argv) > 2 else ""
WIDTH, HEIGHT = 1600, 1000
BTN_LEFT = 272
EXTENSION = "vantrel-test@vantrel-soft.com"
# Eval gives its value as JSON.
WINDOWS = """global.get_window_actors().map(a => {
    const w = a.meta_window, r = w.get_frame_rect();
    return {pid: w.get_pid(), caption: w.get_title(), x: r.x, y: r.y, w: r.width, h: r.height,
            active: w.has_focus(), attention: w.demands_attention || w.urgent,
            maximized: w.maximized_horizontally && w.maximized_vertically};
})"""
ACTIVATE = """(() => {
    const mine = global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() == %(pid)d);
    mine.sort((a, b) => a.get_frame_rect().width * a.get_frame_rect().height -
                        b.get_frame_rect().width * b.get_frame_rect().height);
    const w = %(largest)s ? mine[mine.length - 1] : mine[0];
    if (w) w.activate(global.get_current_time());
    return "";
})()"""
PLACE = """(() => {
    global.get_window_actors().map(a => a.meta_window).filter(w => w.get_pid() == %(pid)d)
        .forEach(w => w.move_frame(true, %(x)d, %(y)d));
    return "";
})()"""

def shell_version():
    """The installed shell's major version (43 on Debian 12, 48 on Debian 13)."""
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True, timeout=30).stdout
    return int(out.split()[-1].split(".")[0])


def write_extension(folder):
    """The test's extension, which turns on unsafe mode (and with it Eval), in the form the installed shell
    loads: from GNOME 45 on an extension is a module whose default export is its class."""
    version = shell_version()
    os.makedirs(folder)
    with open(os.path.join(folder, "metadata.json"), "w") as out:
        json.dump({"uuid": EXTENSION, "name": "Vantrel test", "shell-version": [str(version)],
                   "description": "Lets the desktop test read the window list through Eval"}, out)
    with open(os.path.join(folder, "extension.js"), "w") as out:
        if version >= 45:
            out.write("import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';\n"
                      "export default class VantrelTest extends Extension {\n"
                      "    enable() { global.context.unsafe_mode = true; }\n"
                      "    disable() { global.context.unsafe_mode = false; }\n"
                      "}\n")
        else:
            out.write("function init() {}\n"
                      "function enable() { global.context.unsafe_mode = true; }\n"
                      "function disable() { global.context.unsafe_mode = false; }\n")


try:
    import dbus
    from dbus.mainloop.glib import DBusGMainLoop
except ImportError:  # the skip below names the packages
    dbus = None


class GnomeShell(DesktopSession):
    """GNOME Shell headless on a private system bus, with the test's extension and a RemoteDesktop session."""

    def __init__(self):
        super().__init__("gnome")
        self.runtime = self.folder
        config, data = os.path.join(self.runtime, "config"), os.path.join(self.runtime, "data")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as out:
            # Hot corners off (the pointer at 0,0 opens the overview), no animations, the extension on.
            out.write(f"""[org/gnome/desktop/interface]
enable-hot-corners=false
enable-animations=false
[org/gnome/shell]
enabled-extensions=['{EXTENSION}']
disable-user-extensions=false
welcome-dialog-last-shown-version='999'
""")
        write_extension(os.path.join(data, "gnome-shell", "extensions", EXTENSION))
        # The shell aborts without a system bus: an empty one of its own.
        system_bus = os.path.join(self.runtime, "system_bus")
        self.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={system_bus}"],
                   self.environment())
        if not wait_for(lambda: os.path.exists(system_bus), 10):
            raise RuntimeError("the private system bus did not start")
        env = self.environment(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, XDG_CONFIG_HOME=config,
                               XDG_DATA_HOME=data, GSETTINGS_BACKEND="keyfile",
                               DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={system_bus}")
        # In a mount namespace of its own without logind's seats: otherwise the shell assumes logind.
        self.start(["unshare", "-m", "sh", "-c", "mount -t tmpfs none /run/systemd/seats 2>/dev/null; exec "
                    f"gnome-shell --headless --wayland --virtual-monitor {WIDTH}x{HEIGHT} "
                    "--wayland-display vantrel-gnome"], env)
        self.bus = dbus.SessionBus()
        self.wayland_display = os.path.join(self.runtime, "vantrel-gnome")
        display = wait_for(lambda: self.eval('GLib.getenv("DISPLAY")'), 30)
        if not display:
            raise RuntimeError("GNOME Shell did not start: " + self.log_end())
        self.x_display = display
        self.x_authority = wait_for(lambda: [os.path.join(self.runtime, f) for f in os.listdir(self.runtime)
                                             if f.startswith(".mutter-Xwaylandauth.")], 10)[0]
        desktop = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop",
                                                     "/org/gnome/Mutter/RemoteDesktop"),
                                 "org.gnome.Mutter.RemoteDesktop")
        session = desktop.CreateSession()
        self.input = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", session),
                                    "org.gnome.Mutter.RemoteDesktop.Session")
        self.input.Start()
        # A key and a motion first: until the virtual devices have sent something the seat has no pointer
        # or keyboard.
        self.keys(42)
        self.point_at(WIDTH // 2, HEIGHT // 2)
        # The shell opens its overview once it has started, and the overview takes every click: once the
        # start is over, the desktop, as after a log-in.
        if not wait_for(lambda: self.eval("Main.layoutManager._startingUp") is False, 30):
            raise RuntimeError("GNOME Shell did not finish starting")
        if not wait_for(lambda: self.eval("Main.overview.hide(), Main.modalCount == 0 && !Main.overview.visible"),
                        10):
            raise RuntimeError("the overview stays")

    def eval(self, script):
        """What the shell's Eval gives for `script`, as text; None when it fails."""
        try:
            shell = self.bus.get_object("org.gnome.Shell", "/org/gnome/Shell")
            ok, result = shell.Eval(script, dbus_interface="org.gnome.Shell", timeout=10)
        except dbus.exceptions.DBusException:
            return None
        return json.loads(result) if ok and result and result != "undefined" else None

    def client_env(self, **extra):
        # What a GNOME session tells its programs.
        return self.environment(WAYLAND_DISPLAY=self.wayland_display, XDG_RUNTIME_DIR=self.runtime,
                                XDG_CURRENT_DESKTOP="GNOME", **extra)

    def x_env(self, **extra):
        return self.environment(DISPLAY=self.x_display, XAUTHORITY=self.x_authority, XDG_CURRENT_DESKTOP="GNOME",
                                **extra)

    def windows(self):
        return self.eval(WINDOWS) or []

    def window_of(self, pid):
        found = [w for w in self.windows() if w["pid"] == pid]
        return max(found, key=lambda w: w["w"] * w["h"]) if found else None

    def activate(self, window, largest=True):
        self.eval(ACTIVATE % {"pid": window["pid"], "largest": "true" if largest else "false"})

    def place(self, pid, x, y):
        self.eval(PLACE % {"pid": pid, "x": x, "y": y})

    # Input through the compositor: the pointer moves by relative steps from where the shell says it is.
    def pointer(self):
        where = self.eval("global.get_pointer()")
        return (where[0], where[1]) if where else None

    def point_at(self, x, y):
        for _ in range(5):  # bounded: each round lands exactly unless the pointer hit the screen's edge
            at = self.pointer()
            if at == (x, y):
                return True
            self.input.NotifyPointerMotionRelative(float(x - at[0]), float(y - at[1]))
        return self.pointer() == (x, y)

    def approach(self, x, y):
        """The pointer comes to x, y as a hand brings it: with a motion last. After a move of its own the
        shell gives the window under the pointer its focus back only with a motion."""
        self.point_at(x + 3, y + 3)
        return self.point_at(x, y)

    def button(self, down):
        self.input.NotifyPointerButton(BTN_LEFT, down)
        self.eval('""')  # a round trip: the shell has had the button

    def click(self, x, y):
        self.approach(x, y)
        self.button(True)
        time.sleep(HELD_S)
        self.button(False)

    def double_click(self, x, y, quick):
        self.approach(x, y)
        for _ in range(2):
            self.button(True)
            if not quick:
                time.sleep(HELD_S)
            self.button(False)
            time.sleep(QUICK_S if quick else HELD_S)

    def drag(self, start, offset, steps):
        x, y = start
        self.approach(x, y)
        self.button(True)
        time.sleep(HELD_S)
        for step in range(1, steps + 1):
            self.point_at(x + round(offset[0] * step / steps), y + round(offset[1] * step / steps))
            time.sleep(STEP_S)  # the pace of the hand, not a wait for anything
        self.button(False)

    def keys(self, *codes):
        """Holds each key but the last, strikes the last, lets the held ones go (evdev codes)."""
        for code in codes:
            self.input.NotifyKeyboardKeycode(code, True)
        for code in reversed(codes):
            self.input.NotifyKeyboardKeycode(code, False)
        self.eval('""')

    def stop(self):
        try:
            self.input.Stop()
        except (AttributeError, dbus.exceptions.DBusException):
            pass
        super().stop()


class GnomeShellTest(CompositorChecks, unittest.TestCase):
    make_desktop = GnomeShell


if __name__ == "__main__":
    missing = [tool for tool in ("gnome-shell", "unshare") + TOOLS if shutil.which(tool) is None]
    if dbus is None:
        missing.append("python3-dbus python3-gi")
    if not DRAG_SOURCE:
        missing.append("the drag source (built with the tests)")
    if missing:
        print("SKIPPED: not installed: " + " ".join(missing), file=sys.stderr)
        sys.exit(77)
    DBusGMainLoop(set_as_default=True)
    compositor_checks.use(SITE_PROGRAM, DRAG_SOURCE)
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
