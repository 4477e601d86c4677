"""The checks that the desktop tests of the compositors share (kwin_test.py, gnome_test.py): the program,
native or under the compositor's XWayland, worked only through the compositor's own input.

A desktop gives: windows() and window_of(pid) (each window's pid, x, y, w, h, active, attention as the
compositor holds them, and maximized where it tells its own maximised state), activate(window, largest), place(pid, x, y), click, double_click, drag and keys
(through the compositor), client_env() for Wayland clients and x_env() for X11 ones.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopSuite  # noqa: E402
from desktop_site import KEYWORDS, KEYWORDS_X, KEYWORDS_Y, settled, stop_process, wait_and_time, wait_for  # noqa: E402

CAPTION_X, CAPTION_Y = 200, 25
LOGO_X, LOGO_Y = 4 + 7 + 150, 55 + 7 + 75
KEY_ENTER, KEY_LEFTCTRL, KEY_LEFTALT, KEY_V, KEY_F4 = 28, 29, 56, 47, 62
KEYWORD_KEYS = (46, 30, 20, 31)  # the keys that type KEYWORDS (evdev codes, a US layout)
STEP_S = 0.02  # the pace of a hand moving the pointer
HELD_S = 0.06  # a click held for a moment, as a hand clicks
QUICK_S = 0.09  # the gap between two clicks with no hold, as a touchpad's tap gives
APART_S = 0.6  # longer than Qt's double-click interval (400 ms)
TOOLS = ("Xwayland", "wl-copy", "wl-paste", "xdotool", "xprop")
SITE_PROGRAM = DRAG_SOURCE = ""  # the programs the test was given (use)


def use(site_program, drag_source):
    global SITE_PROGRAM, DRAG_SOURCE
    SITE_PROGRAM, DRAG_SOURCE = os.path.abspath(site_program), os.path.abspath(drag_source)


def read_text(path):
    with open(path) as file:
        return file.read()


def read_line(stream, timeout=10):
    """A line the process writes, within bounds; "" when none came."""
    if not select.select([stream], [], [], timeout)[0]:
        return ""
    return stream.readline().strip()


class Program:
    """The program against the loopback site, native on Wayland or under the compositor's XWayland."""

    def __init__(self, desktop, site, native):
        self.desktop = desktop
        self.native = native
        self.folder = tempfile.mkdtemp(prefix="vantrel-program.")
        program_folder = os.path.join(self.folder, "program") + "/"
        os.makedirs(program_folder)
        home = os.path.join(self.folder, "home")
        os.makedirs(home)
        if native:
            env = desktop.client_env(QT_QPA_PLATFORM="wayland", HOME=home)
        else:
            env = desktop.x_env(QT_QPA_PLATFORM="xcb", HOME=home)
        self.process = subprocess.Popen([SITE_PROGRAM, site.address, program_folder], cwd=self.folder, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.shown = wait_for(lambda: self.window(), 60)

    def window(self):
        return self.desktop.window_of(self.process.pid)

    def geometry(self):
        w = settled(lambda: (lambda w: w and (w["x"], w["y"], w["w"], w["h"]))(self.window()))
        return w

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)


class CompositorChecks(DesktopSuite):
    """The checks, the same on each compositor: a test class takes them with its desktop (make_desktop)."""

    # The checks that do not hold on a desktop, by test and mode, with what was measured: skipped, and said.
    not_holding = {}

    def each_program(self):
        for native in (True, False):
            mode = "native Wayland" if native else "XWayland"
            with self.subTest(mode):
                if (self._testMethodName, mode) in self.not_holding:
                    self.skipTest(self.not_holding[(self._testMethodName, mode)])
                program = Program(self.desktop, self.site, native)
                try:
                    self.assertIsNotNone(program.shown, "the window shows")
                    yield program
                finally:
                    program.stop()

    def another_program(self, arguments, native=False):
        """Another Qt program, the drag source of the tests: under XWayland (where -geometry places it), or
        native."""
        if native:
            env = self.desktop.client_env(QT_QPA_PLATFORM="wayland")
        else:
            env = self.desktop.x_env(QT_QPA_PLATFORM="xcb")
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
                self.assertTrue(wait_for(lambda: self.desktop.window_of(source.pid), 10), "the other program shows")
                logo = (x + LOGO_X, y + LOGO_Y)

                def clear_of_the_logo():
                    # Placed again on each poll: mutter may place a new window itself after the first
                    # placing, and a press where the window was reaches no window.
                    self.desktop.place(source.pid, 1300, 700)
                    w = self.desktop.window_of(source.pid)
                    covers = w and w["x"] <= logo[0] < w["x"] + w["w"] and w["y"] <= logo[1] < w["y"] + w["h"]
                    return w and not covers and (w["x"], w["y"], w["w"], w["h"])

                # Where it stays, clear of the program's logo (where the compositor lets it be).
                placed = settled(clear_of_the_logo)
                self.assertTrue(placed, "the other program is placed")
                boxes = len([w for w in self.desktop.windows() if w["pid"] == pid])
                sx, sy = placed[0] + 100, placed[1] + 100
                self.desktop.drag((sx, sy), (x + LOGO_X - sx, y + LOGO_Y - sy), 30)
                answer = read_line(source.stdout)
                print(f"{self.mode(program)}: {answer}", file=sys.stderr)
                self.assertEqual(answer, "drop: taken")
                self.assertTrue(wait_for(lambda: self.site.page_asked.is_set(), 10), "the job asks for the page")
                self.site.release.set()  # the video is missing: the download error comes
                self.assertTrue(wait_for(lambda: len([w for w in self.desktop.windows() if w["pid"] == pid]) > boxes,
                                         30), "the error shows")
                self.desktop.activate(program.window(), largest=False)  # the box
                self.desktop.keys(KEY_ENTER)
                self.assertTrue(wait_for(lambda: len([w for w in self.desktop.windows() if w["pid"] == pid]) == boxes,
                                         10), "the box is answered")
            finally:
                stop_process(source)
                source.stdout.close()

    def clipboard_holds(self, text):
        out = subprocess.run(["wl-paste", "--no-newline"], env=self.desktop.client_env(), capture_output=True,
                             timeout=10).stdout
        return out == text

    def box_active(self, pid):
        mine = [w for w in self.desktop.windows() if w["pid"] == pid]
        return any(w["active"] for w in sorted(mine, key=lambda w: w["w"] * w["h"])[:-1])

    def mode(self, program):
        return "native" if program.native else "XWayland"

    def test_a_caption_drag_moves_the_window_by_the_drag_exactly(self):
        for program in self.each_program():
            for offset, steps in (((150, 100), 10), ((-40, -30), 40), ((7, -9), 16)):
                x, y, w, h = program.geometry()
                self.desktop.drag((x + CAPTION_X, y + CAPTION_Y), offset, steps)
                moved = program.geometry()
                print(f"{self.mode(program)} caption drag {offset} in {steps} steps: moved by "
                      f"{(moved[0] - x, moved[1] - y)}", file=sys.stderr)
                self.assertEqual(moved, (x + offset[0], y + offset[1], w, h))

    def test_a_click_gives_the_focus_and_a_double_click_maximises_and_restores(self):
        for program in self.each_program():
            for quick in (False, True):
                with self.subTest("quick clicks" if quick else "held clicks"):
                    x, y, w, h = program.geometry()
                    self.desktop.click(x + CAPTION_X, y + CAPTION_Y)
                    self.assertTrue(wait_for(lambda: (program.window() or {}).get("active"), 10), "focused")
                    time.sleep(APART_S)  # that click and the next are two clicks, not a double click
                    self.desktop.double_click(x + CAPTION_X, y + CAPTION_Y, quick)
                    maximised = wait_for(lambda: (lambda g: g and g[2] > w and g)(program.geometry()), 10)
                    print(f"{self.mode(program)} {'quick' if quick else 'held'} double click: {maximised}",
                          file=sys.stderr)
                    self.assertTrue(maximised, "maximised")
                    # Where the compositor tells its own state (mutter's maximized flag), it holds the window
                    # maximised too: its restore, tiling and overview treat it so.
                    held = wait_for(lambda: (program.window() or {}).get("maximized", "untold"), 10)
                    print(f"{self.mode(program)} the compositor's maximized state: {held}", file=sys.stderr)
                    if held != "untold":
                        self.assertTrue(held, "the compositor holds it maximised")
                    self.desktop.double_click(maximised[0] + CAPTION_X, maximised[1] + CAPTION_Y, quick)
                    self.assertTrue(wait_for(lambda: program.geometry() == (x, y, w, h), 10), "restored")

    def test_attention_while_covered_goes_out_at_once_and_is_withdrawn_once_the_window_is_active(self):
        for program in self.each_program():
            pid = program.process.pid
            x, y, _, _ = program.geometry()
            self.site.video_asked.clear()
            self.site.release.clear()
            clipboard = subprocess.Popen(["wl-copy", "--foreground"], env=self.desktop.client_env(),
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cover = spy = None
            try:
                clipboard.stdin.write(self.site.held_page.encode())
                clipboard.stdin.close()
                # wl-copy takes the selection through a surface of its own, which a loaded compositor may
                # map late: the bound is the suite's start-up one.
                self.assertTrue(wait_for(lambda: self.clipboard_holds(self.site.held_page.encode()), 60),
                                "the clipboard is filled")
                self.desktop.click(x + LOGO_X, y + LOGO_Y)
                self.assertTrue(wait_for(lambda: (program.window() or {}).get("active"), 10), "focused")
                self.desktop.keys(KEY_LEFTCTRL, KEY_V)
                self.assertTrue(wait_for(lambda: self.site.video_asked.is_set(), 20), "the job fetches the video")
                # Another window covers the program and has the focus.
                cover = self.another_program(["-geometry", "1500x950+0+0"])
                covering = wait_for(lambda: self.desktop.window_of(cover.pid), 10)
                self.assertTrue(covering, "the other window shows")
                self.desktop.activate(covering)
                self.assertTrue(wait_for(lambda: (self.desktop.window_of(cover.pid) or {}).get("active"), 10),
                                "the other window is active")
                self.assertFalse(program.window()["attention"], "no request yet")
                if not program.native:
                    # Qt's X11 plugin takes a window's focus out as lost only after a time of its own (400 ms)
                    # in which no other window of its own takes it. Nothing outside the program sees that end:
                    # the only trace, the frame drawn inactive, is under the covering window.
                    time.sleep(1.5)
                boxes = len([w for w in self.desktop.windows() if w["pid"] == pid])
                if not program.native:
                    x11 = self.desktop.x_env()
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
                self.assertTrue(wait_for(lambda: len([w for w in self.desktop.windows() if w["pid"] == pid]) > boxes,
                                         30), "the error shows")
                if program.native:
                    asked, seconds = wait_and_time(lambda: (program.window() or {}).get("attention"))
                else:
                    # The compositor may give the box the focus as it comes up (KWin does), and the program
                    # takes its request back then: what went out is seen on the window's X11 state.
                    asked, seconds = wait_and_time(lambda: "DEMANDS_ATTENTION" in read_text(spy_log))
                print(f"{self.mode(program)} attention {seconds:.2f} s after the box showed: {bool(asked)}",
                      file=sys.stderr)
                self.assertTrue(asked, "the window asked for attention")
                if not (program.window() or {}).get("attention"):
                    self.assertTrue(self.box_active(pid), "taken back only once the box is active")
                self.desktop.activate(program.window())
                self.assertTrue(wait_for(lambda: (program.window() or {}).get("attention") is False, 10),
                                "withdrawn once active")
                self.desktop.activate(program.window(), largest=False)  # the box
                self.desktop.keys(KEY_ENTER)
                self.assertTrue(wait_for(lambda: len([w for w in self.desktop.windows() if w["pid"] == pid]) == boxes,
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
            self.desktop.click(x + CAPTION_X, y + CAPTION_Y)
            self.assertTrue(wait_for(lambda: (program.window() or {}).get("active"), 10), "focused")
            self.desktop.keys(KEY_LEFTALT, KEY_F4)
            self.assertTrue(wait_for(lambda: program.process.poll() is not None, 20), "Alt+F4 closed it")

    def test_typing_after_a_caption_click_reaches_the_focused_keyword_box(self):
        for program in self.each_program():
            x, y, _, _ = program.geometry()
            self.desktop.click(x + CAPTION_X, y + CAPTION_Y)
            self.assertTrue(wait_for(lambda: (program.window() or {}).get("active"), 10), "focused")
            time.sleep(APART_S)  # that click and the next are two clicks, not a double click
            searches = len(self.site.searches)
            self.desktop.click(x + KEYWORDS_X, y + KEYWORDS_Y)
            for code in KEYWORD_KEYS:
                self.desktop.keys(code)
            self.desktop.keys(KEY_ENTER)
            searched = wait_for(lambda: self.site.searches[searches:], 20)
            print(f"{self.mode(program)} typed after a caption click, searched for: {searched}", file=sys.stderr)
            self.assertEqual(searched, [KEYWORDS])
