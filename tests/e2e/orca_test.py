"""The program worked by keyboard alone while the real screen reader (Orca) listens, and what Orca says.

Run inside a private session bus and a virtual display:
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" python3 orca_test.py SITE_PROGRAM DEMO_SITE
The session (openbox, speech-dispatcher, Orca, the demo site and the program) is orca_session.py's.
"""
import os
import re
import sys
import time
import unittest

# The helpers beside this file, imported without leaving compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_session as session  # noqa: E402  (sets up the private session, or skips with 77)
from orca_session import LOGO, OK_BUTTON, key, set_clipboard, wait_for  # noqa: E402


class ScreenReaderTest(session.Session):
    """One person's session, step by step: each test goes on from where the one before left off."""

    def test_1_tab_reaches_the_logo_which_is_spoken_with_its_name(self):
        spoken = self.press_until(["Tab"], re.escape(LOGO))
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        self.assertTrue(wait_for(lambda: self.program.focused(LOGO), 10))

    def test_2_the_menu_opens_on_a_spoken_paste_link_and_escape_returns_to_the_logo(self):
        set_clipboard(self.program.address + "/index/sunrise-over-the-hills.html\n")
        for keys in (["shift+F10"], ["Menu"]):
            with self.subTest(keys=keys):
                self.speech.mark()
                key(*keys)
                self.assertIsNotNone(self.speech.wait_for(r"Paste link"), f"Orca said {self.speech.since_mark()}")
                self.speech.mark()
                key("Escape")
                self.assertIsNotNone(self.speech.wait_for(re.escape(LOGO)), f"Orca said {self.speech.since_mark()}")
                self.assertTrue(wait_for(lambda: self.program.focused(LOGO), 10))

    def test_3_during_a_download_stop_is_reached_and_spoken_and_the_stop_is_heard(self):
        self.speech.mark()
        key("shift+F10")
        self.assertIsNotNone(self.speech.wait_for(r"Paste link"), f"Orca said {self.speech.since_mark()}")
        key("Return")
        self.assertTrue(wait_for(lambda: self.program.named("Stop") is not None and self.program.named("Stop")
                                 .getState().contains(self.program.pyatspi.STATE_SHOWING), 30),
                        "the download did not start")
        spoken = self.press_until(["Tab"], r"\bStop\b")
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        self.speech.mark()
        key("space")
        self.assertIsNotNone(self.speech.wait_for(r"Download stopped"), f"Orca said {self.speech.since_mark()}")
        self.assertTrue(wait_for(lambda: self.program.focused(LOGO), 10), "the focus is not on the logo")
        videos = os.path.join(self.program.program_folder, "My Videos")
        self.assertTrue(wait_for(lambda: not os.listdir(videos), 20), "a part of the video stayed")

    def test_4_the_start_page_is_read_with_its_headings_text_and_links(self):
        document = wait_for(self.program.document, 30)
        self.assertIsNotNone(document, "the start page's document has no children")
        self.assertGreater(document.childCount, 0)
        # Into the page: its links by name.
        spoken = self.press_until(["Tab"], r"Cats on a Treadmill link|Paper Boat Race in the Rain link")
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        # Orca's review of what the window shows, line by line (flat review: KP_8 this line, KP_7 the one
        # before): the page's headings and text, up to its first heading.
        self.speech.mark()
        key("KP_Up")
        for _ in range(15):
            time.sleep(0.7)
            if any("Welcome to Vantrel" in line for line in self.speech.since_mark()):
                break
            key("KP_Home")
        self.assertIsNotNone(self.speech.wait_for(r"Welcome to Vantrel", 3), self.speech.since_mark())
        heard = self.speech.all()[-40:]
        for text in ("Cats on a Treadmill", "How to use Vantrel", "This demo site runs"):
            self.assertTrue(any(text in line for line in heard), f"{text!r} not among {heard}")

    def test_5_a_link_from_the_page_is_handed_over_by_keyboard_and_the_whole_job_is_heard(self):
        spoken = self.press_until(["Tab"], r"Paper Boat Race in the Rain link", 12)
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        # The browser's own menu on the focused link.
        self.speech.mark()
        key("shift+F10")
        spoken = self.press_until(["Down"], r"Copy link address", 12)
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        key("Return")
        spoken = self.press_until(["shift+Tab"], re.escape(LOGO), 12)
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        self.speech.mark()
        key("ctrl+v")
        self.assertIsNotNone(self.speech.wait_for(r"Download finished\. The video is saved as", 60),
                             f"Orca said {self.speech.since_mark()}")
        self.speech.mark()
        key("n")
        self.assertIsNotNone(self.speech.wait_for(re.escape(LOGO)), f"Orca said {self.speech.since_mark()}")
        self.assertTrue(wait_for(lambda: self.program.focused(LOGO), 10))
        videos = os.path.join(self.program.program_folder, "My Videos")
        self.assertEqual(len(os.listdir(videos)), 1)

    def test_6_enter_on_a_link_opens_its_page_and_orca_reads_it(self):
        spoken = self.press_until(["Tab"], r"Paper Boat Race in the Rain link", 12)
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        key("Return")
        self.assertTrue(wait_for(self.video_page_shown, 30), "Enter on the link opened no page")
        # Out of the page, round the window, and into the new page, which is named by its title.
        spoken = self.press_until(["Tab"], r"Paper Boat Race in the Rain - Vantrel demo videos document", 10)
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        # Flat review starts at the line of what has the focus: Orca 43 on the page's first line, Orca 48 on
        # the line of the link that Tab brought the focus to ("Back to the start page", the last one). Line
        # by line upwards (KP_7) to the page's heading, then downwards (KP_9): the page's own text is read.
        self.speech.mark()
        key("KP_Up")
        for step in ["KP_Home"] * 8 + ["KP_Page_Up"] * 10:
            time.sleep(0.7)
            if any("Video file" in line for line in self.speech.since_mark()):
                break
            key(step)
        self.assertIsNotNone(self.speech.wait_for(r"Video file: 64 KiB", 3), self.speech.since_mark())

    def test_7_the_message_boxes_are_read_and_the_focus_comes_back_to_the_logo(self):
        spoken = self.press_until(["shift+Tab"], re.escape(LOGO), 12)
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        set_clipboard("cats on a treadmill\n")
        self.speech.mark()
        key("ctrl+v")
        self.assertIsNotNone(self.speech.wait_for(r"Please Drag URL correctly", 30), self.speech.since_mark())
        self.assertIsNotNone(self.speech.wait_for(OK_BUTTON), self.speech.since_mark())
        self.speech.mark()
        key("Return")
        self.assertIsNotNone(self.speech.wait_for(r"Download error, please check your internet connection", 60),
                             self.speech.since_mark())
        self.assertIsNotNone(self.speech.wait_for(OK_BUTTON), self.speech.since_mark())
        self.speech.mark()
        key("Return")
        self.assertIsNotNone(self.speech.wait_for(re.escape(LOGO)), self.speech.since_mark())
        self.assertTrue(wait_for(lambda: self.program.focused(LOGO), 10))

    def video_page_shown(self):
        document = self.program.document()
        return document is not None and "Paper Boat Race" in (document.name or "")

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
