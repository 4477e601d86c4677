"""The program seen and worked through the AT-SPI bus, as a screen reader does (pyatspi).

Run inside a private session bus and a virtual display:
    dbus-run-session -- xvfb-run -a python3 atspi_test.py SITE_PROGRAM DEMO_SITE
It starts the demo site, then the program against it with accessibility on, and puts the clipboard's text
there with xclip, as another program would.
"""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

# The helpers beside this file, imported without leaving compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from private_session import private_session  # noqa: E402

if __name__ == "__main__":
    # A home of the test's own, before pyatspi starts the accessibility bus (the screen reader test, which
    # imports this one, makes its own first).
    SESSION = private_session()
import pyatspi  # noqa: E402

SITE_PROGRAM, DEMO_SITE = sys.argv[1], sys.argv[2]
POLL_S = 0.1
WAIT_S = 30


def wait_for(find, timeout=WAIT_S):
    """Polls `find` until it gives something, within bounds; None when it never did."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # an object that went away while it was read
            found = None
        if found:
            return found
        time.sleep(POLL_S)
    return None


def descendants(accessible, depth=0):
    if accessible is None or depth > 20:
        return
    yield accessible
    for child in accessible:
        yield from descendants(child, depth + 1)


def actions(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do_action(accessible, name):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    raise AssertionError(f"no action {name!r} among {actions(accessible)}")


def set_clipboard(text):
    # xclip stays behind as the clipboard's owner until another takes it.
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode(), check=True)


class Program:
    def __init__(self):
        self.folder = tempfile.TemporaryDirectory()
        self.site = subprocess.Popen([DEMO_SITE], stdout=subprocess.PIPE, text=True)
        line = self.site.stdout.readline()
        match = re.search(r"listening (127\.0\.0\.1:\d+)", line)
        if not match:
            raise RuntimeError(f"demo site: {line!r}")
        self.address = "http://" + match.group(1)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        for name in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
            env.pop(name, None)
        self.program_folder = os.path.join(self.folder.name, "program") + "/"
        os.makedirs(self.program_folder)
        self.process = subprocess.Popen([SITE_PROGRAM, self.address, self.program_folder],
                                        cwd=self.folder.name, env=env)
        self.application = wait_for(self.find_application)
        self.window = wait_for(lambda: self.named("Drop a video link here") and self.application)

    def find_application(self):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == self.process.pid:
                return application
        return None

    def named(self, name, root=None):
        for accessible in descendants(root or self.application):
            if accessible.name == name:
                return accessible
        return None

    def dialog_saying(self, text):
        """The top-level message box whose text starts with `text`."""
        for window in self.application:
            if window is None or window.getRoleName() not in ("dialog", "alert"):
                continue
            for accessible in descendants(window):
                if (accessible.name or "").startswith(text):
                    return window
        return None

    def answer(self, text, button):
        dialog = wait_for(lambda: self.dialog_saying(text))
        if dialog is None:
            raise AssertionError(f"no message box saying {text!r}")
        do_action(self.named(button, dialog), "Press")
        if not wait_for(lambda: self.dialog_saying(text) is None and self.application):
            raise AssertionError(f"the message box saying {text!r} stayed")

    def showing_text(self, root, words):
        """The text of a showing text object under `root` that holds `words`; None when none does."""
        for accessible in descendants(root):
            if accessible.getRoleName() != "text":
                continue
            if not accessible.getState().contains(pyatspi.STATE_SHOWING):
                continue
            text = accessible.queryText().getText(0, -1)
            if words in text:
                return text
        return None

    def stop(self):
        self.process.terminate()
        self.process.wait(20)
        self.site.terminate()
        self.site.wait(20)
        self.folder.cleanup()


class AccessibilityBusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Program()
        if cls.program.application is None or cls.program.window is None:
            cls.program.stop()
            raise AssertionError("the program did not show up on the AT-SPI bus")

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()

    def test_the_window_is_the_one_top_level_frame(self):
        names = [window.name for window in self.program.application]
        self.assertEqual(names, ["Vantrel 1.2"], "no stray 'Offscreen' frame beside the window")
        roles = [window.getRoleName() for window in self.program.application]
        self.assertEqual(roles, ["frame"], "the window is a window, not a nameless filler")

    def test_the_logo_offers_paste_link_and_tells_of_each_way_in(self):
        logo = self.program.named("Drop a video link here")
        # A button: a plain one to Qt 6.4, which reports a button with a menu as "push button"; Qt 6.8 says
        # which kind it is, "push button menu".
        self.assertIn(logo.getRoleName(), ("push button", "push button menu"))
        self.assertEqual(actions(logo)[0], "Paste link")
        self.assertIn("Ctrl+V", logo.queryAction().getKeyBinding(0))
        for words in ("Drag the link", "Ctrl+V", "Paste link"):
            self.assertIn(words, logo.description)

    def test_the_gauge_is_a_progress_bar_with_no_actions(self):
        gauge = self.program.named("Download progress")
        self.assertEqual(gauge.getRoleName(), "progress bar")
        value = gauge.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue), (0.0, 100.0))
        self.assertEqual(actions(gauge), [], "no Increase or Decrease on a gauge nobody sets")

    def test_the_action_downloads_the_link_on_the_clipboard(self):
        videos = os.path.join(self.program.program_folder, "My Videos")
        set_clipboard(self.program.address + "/index/cats-on-a-treadmill.html\n")
        do_action(self.program.named("Drop a video link here"), "Paste link")
        self.program.answer("Download finished. The video is saved as", "No")
        saved = os.listdir(videos)
        self.assertEqual(len(saved), 1, saved)
        self.assertGreater(os.path.getsize(os.path.join(videos, saved[0])), 0)

    def test_the_action_warns_of_text_without_a_link(self):
        set_clipboard("cats on a treadmill\n")
        do_action(self.program.named("Drop a video link here"), "Paste link")
        self.program.answer("Please Drag URL correctly", "OK")
        self.program.answer("Download error, please check your internet connection and retry", "OK")

    def test_the_download_error_offers_its_reason_on_demand(self):
        error = "Download error, please check your internet connection and retry"
        reason = "Page fetch of cats on a treadmill failed: Refused address"
        set_clipboard("cats on a treadmill\n")
        do_action(self.program.named("Drop a video link here"), "Paste link")
        self.program.answer("Please Drag URL correctly", "OK")
        dialog = wait_for(lambda: self.program.dialog_saying(error))
        self.assertIsNotNone(dialog, "no download error")
        labels = [a.name for a in descendants(dialog) if a.getRoleName() == "label" and a.name]
        self.assertIn(error, labels, "the box's text is the download error, unchanged")
        try:
            # Debian 13's AT-SPI names the role "button", Debian 12's "push button".
            details = wait_for(lambda: next((a for a in descendants(dialog)
                                             if a.getRoleName() in ("push button", "button")
                                             and (a.name or "").startswith("Show Details")), None))
            self.assertIsNotNone(details, "no details button")
            self.assertIsNone(self.program.showing_text(dialog, reason), "the reason shows only when asked for")
            do_action(details, "Press")
            shown = wait_for(lambda: self.program.showing_text(dialog, reason))
            self.assertIsNotNone(shown, "the details show the reason")
        finally:
            # The box goes whatever failed, so that the next case finds the window alone.
            self.program.answer(error, "OK")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
