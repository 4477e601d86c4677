"""The program in German under the real screen reader: what Orca says of the logo and the finished question.

Run as orca_test.py is, inside a private session bus and a virtual display:
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" python3 orca_german_test.py SITE_PROGRAM DEMO_SITE
The session is orca_session.py's; the program runs under LANGUAGE=de, as a German user's locale starts it.
Orca's own words (the roles) stay in the session's language.
"""
import os
import re
import sys
import unittest

# The helpers beside this file, imported without leaving compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_session as session  # noqa: E402  (sets up the private session, or skips with 77)
from orca_session import key, set_clipboard, wait_for  # noqa: E402

LOGO = "Videolink hier ablegen"


class GermanScreenReaderTest(session.Session):
    """One German user's session: the logo reached by Tab, a link pasted, the finished question answered."""

    language = "de"

    def test_1_tab_reaches_the_logo_which_is_spoken_with_its_german_name(self):
        spoken = self.press_until(["Tab"], re.escape(LOGO))
        self.assertIsNotNone(spoken, f"Orca said {self.speech.since_mark()}")
        self.assertTrue(wait_for(lambda: self.program.focused(LOGO), 10))

    def test_2_the_finished_question_is_read_in_german_and_no_brings_back_the_logo(self):
        set_clipboard(self.program.address + "/index/paper-boat-race.html\n")
        self.speech.mark()
        key("ctrl+v")
        self.assertIsNotNone(self.speech.wait_for(r"Glückwunsch", 60), f"Orca said {self.speech.since_mark()}")
        self.assertIsNotNone(
            self.speech.wait_for(r"Download abgeschlossen\. Das Video ist gespeichert als .*\. Möchten Sie den "
                                 r"Ordner öffnen, um das Video anzusehen\?"),
            f"Orca said {self.speech.since_mark()}")
        self.speech.mark()
        key("n")
        self.assertIsNotNone(self.speech.wait_for(re.escape(LOGO)), f"Orca said {self.speech.since_mark()}")
        videos = os.path.join(self.program.program_folder, "My Videos")
        self.assertEqual(len(os.listdir(videos)), 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
