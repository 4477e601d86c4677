"""The program under a real Wayland compositor with a seat: a headless sway, as native Wayland client and
under XWayland.

    dbus-run-session -- python3 sway_test.py SITE_PROGRAM VIRTUAL_SEAT EMPTY_DRAG_SOURCE

sway refuses to run as root: it runs as an unprivileged user with a runtime folder of its own. Its seat gets
a pointer and a keyboard from VIRTUAL_SEAT (the wlroots virtual pointer and keyboard protocols), which keeps
them there for the whole test; wtype types the keys, wl-copy fills the clipboard, and swaymsg says where
each window is.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopSession, DesktopSuite  # noqa: E402
from desktop_site import clean_environment, settled, stop_process, wait_and_time, wait_for  # noqa: E402

SITE_PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
VIRTUAL_SEAT = sys.argv[2] if len(sys.argv) > 2 else ""
EMPTY_DRAG_SOURCE = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else ""
TOOLS = ("sway", "swaymsg", "Xwayland", "wtype", "wl-copy", "wl-paste", "setpriv")
NOBODY = 65534
WIDTH, HEIGHT = 1600, 1200
CAPTION_X, CAPTION_Y = 200, 25
LOGO_X, LOGO_Y = 4 + 7 + 150, 55 + 7 + 75
KEY_ENTER = 28
STEP_S = 0.02  # the pace of a hand moving the pointer
HELD_S = 0.06


def as_nobody(command):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command


class Sway(DesktopSession):
    """A headless sway run as nobody, with a virtual seat."""

    def __init__(self):
        super().__init__("sway", owner=NOBODY)
        self.runtime = self.folder
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as out:
            out.write(f"""output HEADLESS-1 resolution {WIDTH}x{HEIGHT} position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
for_window [app_id=".*"] floating enable
for_window [class=".*"] floating enable
xwayland enable
exec sh -c 'echo "$DISPLAY" > {self.runtime}/display'
""")
        os.chown(config, NOBODY, NOBODY)
        env = self.environment(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, WLR_BACKENDS="headless",
                               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        for name in ("SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        self.start(as_nobody(["sway", "-c", config]), env)
        sockets = wait_for(lambda: glob.glob(os.path.join(self.runtime, "wayland-*[0-9]")) or None, 20)
        ipc = wait_for(lambda: glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock")) or None, 20)
        display = wait_for(lambda: self.read(os.path.join(self.runtime, "display")).strip(), 20)
        if not sockets or not ipc or not display:
            raise RuntimeError("sway did not start: " + self.log_end())
        self.wayland_display = sockets[0]  # an absolute path: clients of other users reach it so
        self.swaysock = ipc[0]
        self.x_display = display
        self.seat = self.start([VIRTUAL_SEAT, str(WIDTH), str(HEIGHT)], self.client_env(), stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
        if self.seat.stdout.readline().strip() != "ready":  # the client's first line, or its end
            raise RuntimeError("the virtual seat did not start")

    @staticmethod
    def read(path):
        with open(path) as file:
            return file.read()

    def client_env(self, **extra):
        return self.environment(WAYLAND_DISPLAY=self.wayland_display, **extra)

    def seat_command(self, line):
        self.seat.stdin.write(line + "\n")
        self.seat.stdin.flush()
        answer = self.seat.stdout.readline().strip()
        if answer != "ok":
            raise RuntimeError(f"virtual seat: {line!r} gave {answer!r}")

    def tree(self):
        out = subprocess.run(["swaymsg", "-s", self.swaysock, "-r", "-t", "get_tree"], capture_output=True,
                             text=True, timeout=10).stdout
        return json.loads(out) if out else {}

    def window_of(self, pid):
        """The rectangle of the process's largest window: (x, y, width, height)."""
        found = []

        def walk(node):
            if node.get("pid") == pid and node.get("visible", True):
                r = node["rect"]
                found.append((r["x"], r["y"], r["width"], r["height"]))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return max(found, key=lambda r: r[2] * r[3]) if found else None

    def node_of(self, pid):
        """The process's largest window as sway holds it."""
        found = []

        def walk(node):
            if node.get("pid") == pid and node.get("visible", True):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return max(found, key=lambda n: n["rect"]["width"] * n["rect"]["height"]) if found else None

    def urgent(self, pid):
        node = self.node_of(pid)
        return node.get("urgent") if node else None

    def focused(self, pid):
        node = self.node_of(pid)
        return bool(node and node.get("focused"))

    def windows_of(self, pid):
        count = []

        def walk(node):
            if node.get("pid") == pid:
                count.append(node.get("id"))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(self.tree())
        return count

    def swaymsg(self, *command):
        subprocess.run(["swaymsg", "-s", self.swaysock] + list(command), capture_output=True, timeout=10)

    def click(self, x, y):
        # Each command is answered once the compositor has had it (the seat's client waits for a round trip).
        self.seat_command(f"move {x} {y}")
        self.seat_command("down")
        time.sleep(HELD_S)  # a click held for a moment, as a hand clicks
        self.seat_command("up")

    def drag(self, start, offset, steps, hold=0.1):
        x, y = start
        self.seat_command(f"move {x} {y}")
        self.seat_command("down")
        time.sleep(hold)  # the hand's hold before it moves
        for step in range(1, steps + 1):
            self.seat_command(f"move {x + round(offset[0] * step / steps)} {y + round(offset[1] * step / steps)}")
            time.sleep(STEP_S)  # the pace of the hand, not a wait for anything
        self.seat_command("up")


class ProgramUnderSway:
    """The program against the loopback site, as a native Wayland client or through XWayland."""

    def __init__(self, sway, site, native):
        self.desktop = sway
        self.native = native
        self.folder = tempfile.mkdtemp(prefix="vantrel-program.")
        os.chmod(self.folder, 0o755)
        program_folder = os.path.join(self.folder, "program") + "/"
        os.makedirs(program_folder)
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        if native:
            runtime = os.path.join(self.folder, "runtime")
            os.makedirs(runtime, 0o700)
            env = sway.client_env(QT_QPA_PLATFORM="wayland", XDG_RUNTIME_DIR=runtime, HOME=home)
            command = [SITE_PROGRAM, site.address, program_folder]
        else:
            # sway's XWayland admits only sway's user: the program runs as that user.
            for path in (self.folder, program_folder, home):
                os.chown(path, NOBODY, NOBODY)
            env = clean_environment(DISPLAY=sway.x_display, QT_QPA_PLATFORM="xcb", HOME=home)
            env.pop("WAYLAND_DISPLAY", None)
            env.pop("XDG_RUNTIME_DIR", None)
            command = as_nobody([SITE_PROGRAM, site.address, program_folder])
        self.process = subprocess.Popen(command, cwd=self.folder, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # Under XWayland the window's process is the program itself, setpriv having become it.
        self.window = wait_for(lambda: sway.window_of(self.process.pid), 60)

    def geometry(self):
        return settled(lambda: self.desktop.window_of(self.process.pid))

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


class SwayTest(DesktopSuite, unittest.TestCase):
    make_desktop = Sway

    def each_program(self):
        for native in (True, False):
            with self.subTest("native Wayland" if native else "XWayland"):
                program = ProgramUnderSway(self.desktop, self.site, native)
                try:
                    self.assertIsNotNone(program.window, "the window shows")
                    yield program
                finally:
                    program.stop()

    def test_a_caption_drag_moves_the_window_by_the_compositors_move_exactly(self):
        for program in self.each_program():
            for offset, steps in (((150, 100), 10), ((-40, -30), 40)):
                x, y, w, h = program.geometry()
                # Under XWayland sway starts the move where the pointer is when the request has come through
                # XWayland, not where it was pressed: the pointer waits for it, as a hand does.
                self.desktop.drag((x + CAPTION_X, y + CAPTION_Y), offset, steps, hold=0.1 if program.native else 1.0)
                moved = program.geometry()
                print(f"{'native' if program.native else 'XWayland'} caption drag {offset} in {steps} steps: "
                      f"moved by {(moved[0] - x, moved[1] - y)}", file=sys.stderr)
                self.assertEqual(moved, (x + offset[0], y + offset[1], w, h))

    def test_ctrl_v_on_the_logo_hands_the_link_over_and_an_empty_one_shows_nothing(self):
        for program in self.each_program():
            x, y, _, _ = program.geometry()
            boxes_before = len(self.desktop.windows_of(program.process.pid))
            clipboard = None
            try:
                # An empty clipboard text first: nothing is handed over, no box shows.
                for text, handed_over in ((b"  \n", False), (self.site.held_page.encode(), True)):
                    stop_process(clipboard)
                    self.site.page_asked.clear()
                    self.site.release.clear()
                    clipboard = subprocess.Popen(["wl-copy", "--foreground"], env=self.desktop.client_env(),
                                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL)
                    clipboard.stdin.write(text)
                    clipboard.stdin.close()
                    self.assertTrue(wait_for(lambda: self.clipboard_holds(text), 10), "the clipboard is filled")
                    self.desktop.click(x + LOGO_X, y + LOGO_Y)
                    subprocess.run(["wtype", "-M", "ctrl", "v", "-m", "ctrl"], env=self.desktop.client_env(),
                                   timeout=10)
                    asked = wait_for(lambda: self.site.page_asked.is_set(), 10 if handed_over else 3)
                    self.assertEqual(bool(asked), handed_over, text)
                    if not handed_over:
                        self.assertEqual(len(self.desktop.windows_of(program.process.pid)), boxes_before,
                                         "no box")
                        continue
                    self.site.release.set()  # the video is missing: the download error comes
                    self.assertTrue(wait_for(lambda: len(self.desktop.windows_of(program.process.pid)) > boxes_before,
                                             30), "the download error shows")
                    self.desktop.seat_command(f"key {KEY_ENTER}")
                    self.assertTrue(wait_for(lambda: len(self.desktop.windows_of(program.process.pid)) == boxes_before,
                                             10), "the box is answered")
            finally:
                stop_process(clipboard)

    def clipboard_holds(self, text):
        out = subprocess.run(["wl-paste", "--no-newline"], env=self.desktop.client_env(), capture_output=True,
                             timeout=10).stdout
        return out == text.rstrip(b"\n") or out == text

    def test_attention_while_covered_goes_out_at_once_and_is_withdrawn_once_the_window_is_active(self):
        for program in self.each_program():
            if not program.native:
                continue  # sway does not mark an X11 window's _NET_WM_STATE_DEMANDS_ATTENTION
            pid = program.process.pid
            x, y, _, _ = program.geometry()
            self.site.video_asked.clear()
            self.site.release.clear()
            clipboard = subprocess.Popen(["wl-copy", "--foreground"], env=self.desktop.client_env(),
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cover = None
            try:
                clipboard.stdin.write(self.site.held_page.encode())
                clipboard.stdin.close()
                self.assertTrue(wait_for(lambda: self.clipboard_holds(self.site.held_page.encode()), 10))
                self.desktop.click(x + LOGO_X, y + LOGO_Y)
                subprocess.run(["wtype", "-M", "ctrl", "v", "-m", "ctrl"], env=self.desktop.client_env(), timeout=10)
                self.assertTrue(wait_for(lambda: self.site.video_asked.is_set(), 20), "the job fetches the video")
                # Another window covers the program and has the focus.
                cover = subprocess.Popen([EMPTY_DRAG_SOURCE], env=self.desktop.client_env(
                    QT_QPA_PLATFORM="wayland", XDG_RUNTIME_DIR=program.folder), stdout=subprocess.PIPE, text=True,
                    stderr=subprocess.DEVNULL)
                self.assertEqual(cover.stdout.readline().strip(), "shown")
                self.assertTrue(wait_for(lambda: self.desktop.focused(cover.pid), 10), "the other window is focused")
                self.assertFalse(self.desktop.urgent(pid), "no request yet")
                boxes = len(self.desktop.windows_of(pid))
                self.site.release.set()  # the video is missing: the download error comes
                self.assertTrue(wait_for(lambda: len(self.desktop.windows_of(pid)) > boxes, 30), "the error shows")
                asked, seconds = wait_and_time(lambda: self.desktop.urgent(pid))
                print(f"attention {seconds:.2f} s after the box showed: {bool(asked)}", file=sys.stderr)
                self.assertTrue(asked, "the window asked for attention")
                self.desktop.swaymsg(f"[pid={pid}]", "focus")
                self.assertTrue(wait_for(lambda: self.desktop.urgent(pid) is False, 10), "withdrawn once active")
                self.desktop.seat_command(f"key {KEY_ENTER}")
                self.assertTrue(wait_for(lambda: len(self.desktop.windows_of(pid)) == boxes, 10), "the box is answered")
            finally:
                stop_process(clipboard)
                stop_process(cover)
                if cover:
                    cover.stdout.close()

    def test_a_drop_of_empty_text_is_refused_and_shows_nothing(self):
        for program in self.each_program():
            self.desktop.swaymsg(f"[pid={program.process.pid}]", "move", "position", "600", "300")
            x, y, _, _ = program.geometry()
            boxes_before = len(self.desktop.windows_of(program.process.pid))
            source = subprocess.Popen([EMPTY_DRAG_SOURCE], env=self.desktop.client_env(QT_QPA_PLATFORM="wayland",
                                      XDG_RUNTIME_DIR=program.folder), stdout=subprocess.PIPE, text=True,
                                      stderr=subprocess.DEVNULL)
            try:
                self.assertEqual(source.stdout.readline().strip(), "shown")
                self.assertTrue(wait_for(lambda: self.desktop.window_of(source.pid), 10), "the source shows")
                self.desktop.swaymsg(f"[pid={source.pid}]", "move", "position", "0", "0")
                sx, sy, _, _ = settled(lambda: self.desktop.window_of(source.pid))
                self.site.page_asked.clear()
                self.desktop.drag((sx + 100, sy + 100), (x + LOGO_X - sx - 100, y + LOGO_Y - sy - 100), 30)
                answer = source.stdout.readline().strip()
                print(f"{'native' if program.native else 'XWayland'}: {answer}", file=sys.stderr)
                self.assertEqual(answer, "drop: ignored", "the drop is refused")
                self.assertIsNone(wait_for(lambda: self.site.page_asked.is_set(), 1), "no job")
                self.assertEqual(len(self.desktop.windows_of(program.process.pid)), boxes_before, "no box")
            finally:
                stop_process(source)
                source.stdout.close()


if __name__ == "__main__":
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not VIRTUAL_SEAT or not EMPTY_DRAG_SOURCE:
        missing.append("the virtual seat (libwayland-dev, libxkbcommon-dev at build time)")
    if missing:
        print("SKIPPED: not installed: " + " ".join(missing), file=sys.stderr)
        sys.exit(77)
    if os.geteuid() != 0:
        # sway runs as another user, which only root can become.
        print("SKIPPED: the compositor's own user needs root to become", file=sys.stderr)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
