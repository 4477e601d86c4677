"""The program under a real X11 desktop: openbox with a tint2 panel on Xvfb, worked through the X server.

    dbus-run-session -- python3 openbox_test.py SITE_PROGRAM

The pointer moves through the X server (xdotool mousemove, mousedown, mouseup, in small steps), the window
manager carries out the moves and resizes the frame hands to it, and what the window manager and the panel
see is read back with xdotool, xprop and wmctrl.
"""
import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopSession, DesktopSuite  # noqa: E402
from desktop_site import KEYWORDS, KEYWORDS_X, KEYWORDS_Y, settled, stop_process, wait_and_time, wait_for  # noqa: E402

SITE_PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
TOOLS = ("Xvfb", "openbox", "tint2", "xdotool", "xprop", "wmctrl", "xclip", "xmessage")
TITLE = "Vantrel 1.2"
CAPTION_Y = 25       # inside the caption band (4 to 55 pixels from the top)
CAPTION_X = 200      # left of the caption buttons
APART_S = 0.6        # longer than Qt's double-click interval (400 ms)
BORDER = 4           # the frame's resize border
ROLL_UP_RIGHT = 92   # the roll-up button's middle, from the window's right edge
BUTTON_Y = 27
STEP_S = 0.02        # the pace of a hand moving the pointer
HELD_S = 0.06        # a click held for a moment, as a hand clicks
SYSTEM_RC = "/etc/xdg/openbox/rc.xml"
URGENCY_HINT = 1 << 8


class Desktop(DesktopSession):
    """Xvfb, openbox and tint2, in the session's folder, which is the home of the programs started here."""

    def __init__(self):
        super().__init__("openbox")
        self.home = self.folder
        read_end, write_end = os.pipe()
        self.env = self.environment()
        super().start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"],
                      self.env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = self.environment(DISPLAY=":" + number, HOME=self.home, QT_QPA_PLATFORM="xcb")
        # openbox's own configuration without its Alt+F4 binding: the program's own shortcut closes it.
        rc = os.path.join(self.home, "rc.xml")
        with open(SYSTEM_RC) as system, open(rc, "w") as own:
            own.write(re.sub(r'<keybind key="A-F4">.*?</keybind>', "", system.read(), flags=re.S))
        self.start(["openbox", "--sm-disable", "--config-file", rc])
        if not wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")):
            raise RuntimeError("openbox did not start")
        self.start(["tint2"])
        if not wait_for(lambda: self.run("xdotool", "search", "--class", "tint2").strip()):
            raise RuntimeError("tint2 did not start")

    def start(self, command, **options):
        """Starts a program on this desktop, in its environment."""
        return super().start(command, self.env, **options)

    def run(self, *command, input=None):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True, input=input, timeout=20)
        return result.stdout

    # What the X server and the window manager say.
    def geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", "--shell", str(window))
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        try:
            return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            return None

    def settled_geometry(self, window):
        return settled(lambda: self.geometry(window))

    def windows_of(self, pid):
        out = self.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^%s$" % TITLE)
        return [int(w) for w in out.split()]

    def net_wm_state(self, window):
        return self.run("xprop", "-id", str(window), "_NET_WM_STATE")

    def transient_for(self, window):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.run("xprop", "-id", str(window), "WM_TRANSIENT_FOR"))
        return int(match.group(1), 16) if match else None

    def hints_flags(self, window):
        match = re.search(r"=(\d+)", self.run("xprop", "-id", str(window), "-f", "WM_HINTS", "32c", "=$0",
                                               "WM_HINTS"))
        return int(match.group(1)) if match else 0

    def active_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.run("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        return int(match.group(1), 16) if match else None

    def activate(self, window):
        # What a click on the window's task in tint2 sends: _NET_ACTIVE_WINDOW from a pager.
        self.run("wmctrl", "-i", "-a", "0x%x" % window)
        return wait_for(lambda: self.active_window() in (window, *self.transients_of(window)), 10)

    def transients_of(self, window):
        return [w for w in self.windows_of(self.program_pid) if self.transient_for(w) == window]

    # The pointer, through the X server.
    def pointer(self):
        out = self.run("xdotool", "getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    def point_at(self, x, y):
        """Moves the pointer to x, y and waits until the X server has it there."""
        self.run("xdotool", "mousemove", str(x), str(y))
        return wait_for(lambda: self.pointer() == (x, y), 5)

    def drag(self, start, offset, steps):
        x, y = start
        self.point_at(x, y)
        self.run("xdotool", "mousedown", "1")
        for step in range(1, steps + 1):
            time.sleep(STEP_S)  # the pace of the hand, not a wait for anything
            self.point_at(x + round(offset[0] * step / steps), y + round(offset[1] * step / steps))
        self.run("xdotool", "mouseup", "1")


class OpenboxTest(DesktopSuite, unittest.TestCase):
    make_desktop = Desktop

    @classmethod
    def started(cls):
        program_folder = os.path.join(cls.folder.name, "program") + "/"
        os.makedirs(program_folder)
        cls.program = cls.desktop.start([SITE_PROGRAM, cls.site.address, program_folder], cwd=cls.folder.name)
        cls.desktop.program_pid = cls.program.pid
        windows = wait_for(lambda: cls.desktop.windows_of(cls.program.pid), 60)
        if not windows:
            raise RuntimeError("the program's window did not show")
        cls.window = windows[0]
        cls.desktop.activate(cls.window)

    def place(self, x, y):
        """Puts the window at x, y (through the window manager) and gives its settled geometry."""
        self.desktop.run("xdotool", "windowmove", str(self.window), str(x), str(y))
        return self.desktop.settled_geometry(self.window)

    def test_a_caption_drag_moves_the_window_exactly_by_the_pointers_offset(self):
        cases = [((150, 100), 10), ((40, 30), 40), ((-60, -20), 6), ((7, -9), 16), ((-130, 80), 3)]
        for offset, steps in cases:
            with self.subTest(offset=offset, steps=steps):
                x, y, w, h = self.place(300, 250)
                self.desktop.drag((x + CAPTION_X, y + CAPTION_Y), offset, steps)
                moved = self.desktop.settled_geometry(self.window)
                print(f"caption drag {offset} in {steps} steps: moved by "
                      f"{(moved[0] - x, moved[1] - y)}", file=sys.stderr)
                self.assertEqual(moved, (x + offset[0], y + offset[1], w, h))

    def test_a_border_or_corner_drag_resizes_exactly_by_the_pointers_offset(self):
        cases = [
            ("bottom-right corner", lambda w, h: (w - 2, h - 2), (37, 23), 12, lambda d: (0, 0, d[0], d[1])),
            ("bottom-right corner, smaller", lambda w, h: (w - 2, h - 2), (-50, -40), 10,
             lambda d: (0, 0, d[0], d[1])),
            ("left border", lambda w, h: (1, h // 2), (-10, 0), 5, lambda d: (d[0], 0, -d[0], 0)),
            ("left border, narrower", lambda w, h: (1, h // 2), (25, 0), 25, lambda d: (d[0], 0, -d[0], 0)),
            ("bottom border", lambda w, h: (w // 2, h - 2), (0, 31), 8, lambda d: (0, 0, 0, d[1])),
        ]
        for name, where, offset, steps, change in cases:
            with self.subTest(name):
                x, y, w, h = self.place(300, 250)
                px, py = where(w, h)
                self.desktop.drag((x + px, y + py), offset, steps)
                resized = self.desktop.settled_geometry(self.window)
                print(f"{name} drag {offset} in {steps} steps: geometry changed by "
                      f"{tuple(b - a for a, b in zip((x, y, w, h), resized))}", file=sys.stderr)
                dx, dy, dw, dh = change(offset)
                self.assertEqual(resized, (x + dx, y + dy, w + dw, h + dh))
                # Back to the program's size for the next case.
                self.desktop.run("xdotool", "windowsize", str(self.window), str(w), str(h))
                self.desktop.settled_geometry(self.window)

    def double_click(self, quick):
        if quick:
            # Two clicks with no hold, as a touchpad's tap gives.
            self.desktop.run("xdotool", "click", "--repeat", "2", "--delay", "90", "1")
            return
        for _ in range(2):  # as a hand clicks: each button held for a moment
            self.desktop.run("xdotool", "mousedown", "1")
            time.sleep(HELD_S)
            self.desktop.run("xdotool", "mouseup", "1")
            time.sleep(HELD_S)

    def test_a_double_click_on_the_caption_maximises_and_restores_or_rolls_down(self):
        for quick in (False, True):
            with self.subTest("quick clicks" if quick else "held clicks"):
                x, y, w, h = self.place(300, 250)
                for expect_maximised in (True, False):
                    at = self.desktop.settled_geometry(self.window)
                    self.desktop.point_at(at[0] + CAPTION_X, at[1] + CAPTION_Y)
                    self.double_click(quick)
                    if expect_maximised:
                        self.assertTrue(wait_for(lambda: (self.desktop.geometry(self.window) or (0, 0, 0, 0))[2] > w,
                                                 10), "maximised")
                    else:
                        self.assertEqual(wait_for(lambda: self.desktop.geometry(self.window) == (x, y, w, h) and
                                                  (x, y, w, h), 10), (x, y, w, h), "restored")
                # Rolled up (its roll-up button), a double click on the caption rolls it down.
                self.desktop.point_at(x + w - ROLL_UP_RIGHT, y + BUTTON_Y)
                self.desktop.run("xdotool", "click", "1")
                self.assertTrue(wait_for(lambda: (self.desktop.geometry(self.window) or (0, 0, 0, h))[3] < h, 10),
                                "rolled up")
                self.desktop.point_at(x + CAPTION_X, y + CAPTION_Y)
                self.double_click(quick)
                self.assertTrue(wait_for(lambda: self.desktop.geometry(self.window) == (x, y, w, h), 10),
                                "rolled down")

    @contextlib.contextmanager
    def freshly_started_and_caption_clicked(self):
        """A second program, just started, its caption clicked once: its process and where its window is."""
        d = self.desktop
        home = tempfile.TemporaryDirectory()
        folder = os.path.join(home.name, "program") + "/"
        os.makedirs(folder)
        program = d.start([SITE_PROGRAM, self.site.address, folder], cwd=home.name)
        try:
            windows = wait_for(lambda: d.windows_of(program.pid), 60)
            self.assertTrue(windows, "the second program's window shows")
            window = windows[0]
            self.assertTrue(wait_for(lambda: d.active_window() == window, 10), "a new window is active")
            d.run("xdotool", "windowmove", str(window), "500", "300")
            x, y, _, _ = d.settled_geometry(window)
            d.point_at(x + CAPTION_X, y + CAPTION_Y)
            d.run("xdotool", "click", "1")
            self.assertEqual(wait_for(lambda: d.active_window() == window, 10), True, "still active")
            yield program, (x, y)
        finally:
            stop_process(program)
            home.cleanup()

    def test_alt_f4_after_a_caption_click_closes_a_freshly_started_program(self):
        with self.freshly_started_and_caption_clicked() as (program, _):
            self.desktop.run("xdotool", "key", "alt+F4")
            self.assertIsNotNone(wait_for(lambda: program.poll() is not None, 20), "Alt+F4 closed it")

    def test_typing_after_a_caption_click_reaches_the_focused_keyword_box(self):
        d = self.desktop
        with self.freshly_started_and_caption_clicked() as (_, (x, y)):
            time.sleep(APART_S)  # that click and the next are two clicks, not a double click
            searches = len(self.site.searches)
            d.point_at(x + KEYWORDS_X, y + KEYWORDS_Y)
            d.run("xdotool", "click", "1")
            d.run("xdotool", "type", "--delay", "50", KEYWORDS)
            d.run("xdotool", "key", "Return")
            searched = wait_for(lambda: self.site.searches[searches:], 20)
            print(f"typed after a caption click, searched for: {searched}", file=sys.stderr)
            self.assertEqual(searched, [KEYWORDS])

    def paste_the_held_link(self, window):
        """The link on the clipboard, pasted on the logo of `window` with Ctrl+V."""
        d = self.desktop
        subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=d.env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(
            self.site.held_page.encode(), timeout=10)
        x, y, _, _ = d.geometry(window)
        d.point_at(x + 4 + 7 + 150, y + 55 + 7 + 75)
        d.run("xdotool", "click", "1")
        self.assertTrue(wait_for(lambda: d.active_window() == window, 10), "the window has the focus")
        d.run("xdotool", "key", "ctrl+v")

    def test_closing_the_window_during_a_download_ends_the_program_normally(self):
        d = self.desktop
        self.site.release.clear()
        self.site.video_asked.clear()
        # A program of its own, so that the others' window stays.
        folder = os.path.join(self.folder.name, "closed") + "/"
        os.makedirs(folder)
        program = d.start([SITE_PROGRAM, self.site.address, folder], cwd=self.folder.name)
        try:
            windows = wait_for(lambda: d.windows_of(program.pid), 60)
            self.assertTrue(windows, "the program's window shows")
            window = windows[0]
            d.run("wmctrl", "-i", "-a", "0x%x" % window)
            self.assertTrue(wait_for(lambda: d.active_window() == window, 10), "its window is active")
            self.paste_the_held_link(window)
            self.assertTrue(wait_for(lambda: self.site.video_asked.is_set(), 20), "the job is fetching the video")
            # The window manager's close, as its close button or Alt+F4 asks it.
            d.run("wmctrl", "-i", "-c", "0x%x" % window)
            self.assertIsNotNone(wait_for(lambda: program.poll() is not None, 10), "the program ends")
            self.assertEqual(program.returncode, 0, "it ends normally")
            scratch = [name for _, _, names in os.walk(folder) for name in names if name.endswith(".down")]
            self.assertEqual(len(scratch), 1, "the cut-off video's scratch file stays")
        finally:
            stop_process(program)
            self.site.release.set()
            self.site.video_asked.clear()

    def test_the_box_at_a_jobs_end_is_transient_for_the_window_and_attention_goes_once_answered(self):
        self.end_a_job_behind_another_window()

    def end_a_job_behind_another_window(self):
        d = self.desktop
        self.site.release.clear()
        self.place(300, 250)
        d.activate(self.window)
        self.paste_the_held_link(self.window)
        self.assertTrue(wait_for(lambda: self.site.video_asked.is_set(), 20), "the job is fetching the video")
        # What the window manager holds of the window's state, as it changes.
        spy_log = os.path.join(self.folder.name, "state.log")
        with open(spy_log, "w") as log:
            spy = d.start(["xprop", "-spy", "-id", str(self.window), "_NET_WM_STATE"], stdout=log)
        # While the video is held back, another window covers the program and has the focus.
        cover = d.start(["xmessage", "-xrm", "*input: true", "-geometry", "1500x1100+0+0", "another program"])
        try:
            covers = wait_for(lambda: d.run("xdotool", "search", "--onlyvisible", "--class", "Xmessage").split(),
                              10)
            self.assertTrue(covers, "the covering window shows")
            cover_window = int(covers[-1])
            d.run("wmctrl", "-i", "-a", "0x%x" % cover_window)
            self.assertTrue(wait_for(lambda: d.active_window() == cover_window, 10), "the other window is active")

            # Qt takes a window's focus out as lost only once no other window of its own takes it next, after
            # a time of its own (400 ms). Nothing outside the program sees that end: the only trace, the frame
            # drawn inactive, is under the covering window.
            time.sleep(1.5)
            self.site.release.set()  # the video is missing: the download error comes
            boxes = wait_for(lambda: [w for w in d.windows_of(self.program.pid) if w != self.window], 30)
            self.assertTrue(boxes, "the download error shows")
            box = boxes[0]
            self.assertEqual(d.transient_for(box), self.window, "the box is transient for the main window")
            # The request goes out with the box, not with whatever the program sends next.
            asked, seconds = wait_and_time(lambda: "DEMANDS_ATTENTION" in open(spy_log).read())
            print(f"attention {seconds:.2f} s after the box showed: {bool(asked)}", file=sys.stderr)
            self.assertTrue(asked, "the covered window asked for attention")
            if d.active_window() != box:
                # The user comes back to the window (its task in the panel): the box takes the focus.
                self.assertTrue(d.activate(self.window), "the window or its box is active")
                self.assertNotIn("DEMANDS_ATTENTION", settled(lambda: d.net_wm_state(self.window)) or "?",
                                 "withdrawn once the window is active again")
            d.run("wmctrl", "-i", "-a", "0x%x" % box)
            wait_for(lambda: d.active_window() == box, 10)
            d.run("xdotool", "key", "Return")
            self.assertTrue(wait_for(lambda: box not in d.windows_of(self.program.pid), 10), "the box is answered")

            state = settled(lambda: d.net_wm_state(self.window))
            self.assertNotIn("DEMANDS_ATTENTION", state or "?")
            self.assertEqual(d.hints_flags(self.window) & URGENCY_HINT, 0, "no urgency hint")
        finally:
            stop_process(cover)
            stop_process(spy)


if __name__ == "__main__":
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        # CTest's SKIP_RETURN_CODE: only where the packages cannot be installed.
        print("SKIPPED: not installed: " + " ".join(missing), file=sys.stderr)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=2)
