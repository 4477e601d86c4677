"""A job's end on a real desktop: dunst's notifications and Thunar's "Show in folder", on openbox under Xvfb.

    dbus-run-session -- python3 notification_test.py SITE_PROGRAM

dunst serves org.freedesktop.Notifications on this private session bus; what it shows and what it has
closed are read with dunstctl (count, history), and its actions are run by dunstctl (action, context: the
context menu is dunst's dmenu, here a script that picks the line of "Show in folder"). Thunar serves
org.freedesktop.FileManager1; the file it shows selected is read back as the user would take it: its window
activated, Ctrl+C through the X server, and the clipboard read with xclip. "Open video" runs the desktop's
handler for the video's type, a desktop entry of the test's own that writes down the file it was given.
"""
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import DesktopSuite  # noqa: E402
from desktop_site import settled, stop_process, wait_for  # noqa: E402
from openbox_test import TITLE, Desktop  # noqa: E402
from private_session import tell_the_bus  # noqa: E402

SITE_PROGRAM = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
# "file": what xdg-open tells a file's type with when no desktop is named.
TOOLS = ("Xvfb", "openbox", "tint2", "xdotool", "xprop", "wmctrl", "xclip", "xmessage", "dunst", "dunstctl",
         "thunar", "gdbus", "xdg-open", "file")
FINISHED_TEXT = "Download finished. The video is saved as {}. Do you want to open the folder to view the video?"
ERROR_TEXT = "Download error, please check your internet connection and retry"


class NotificationDesktop(Desktop):
    """openbox and tint2 on Xvfb (Desktop), with dunst, Thunar and a handler for videos of the test's own.

    The user is on another workspace when the job ends: openbox shows the box on the window's workspace,
    unseen, and the notification tells. (On the same workspace openbox gives the new box the focus, and the
    notification goes as soon as it has come, as the attention request does.)
    """

    def __init__(self):
        super().__init__()
        home = self.home
        self.opened_log = os.path.join(home, "opened.log")
        # The handler of videos: what xdg-open finds for video/x-flv, through the user's mimeapps.list.
        applications = os.path.join(home, ".local", "share", "applications")
        os.makedirs(applications)
        player = os.path.join(home, "record-opened.sh")
        with open(player, "w") as script:
            script.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> {self.opened_log}\n')
        os.chmod(player, 0o755)
        with open(os.path.join(applications, "vantrel-test-player.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Test player\nMimeType=video/x-flv;\n"
                        f"Exec={player} %f\n")
        config = os.path.join(home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as mimeapps:
            mimeapps.write("[Default Applications]\nvideo/x-flv=vantrel-test-player.desktop\n")
        self.env.update(XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CURRENT_DESKTOP="",
                        XDG_DATA_DIRS="/usr/local/share:/usr/share")
        # What the bus gives the programs it starts (Thunar's settings daemon): this home, this display.
        tell_the_bus({"HOME": home, "DISPLAY": self.env["DISPLAY"], "XDG_CONFIG_HOME": config})
        # dunst's context menu: the line of the action "Show in folder".
        picker = os.path.join(home, "pick-show-in-folder.sh")
        with open(picker, "w") as script:
            script.write("#!/bin/sh\ngrep -m1 ',show-in-folder\\]'\n")
        os.chmod(picker, 0o755)
        dunstrc = os.path.join(home, "dunstrc")
        with open(dunstrc, "w") as rc:
            rc.write(f"[global]\n    dmenu = {picker}\n    browser = /bin/false\n    idle_threshold = 0\n")
        self.start(["dunst", "-config", dunstrc])
        if not wait_for(lambda: self.name_has_owner("org.freedesktop.Notifications"), 20):
            raise RuntimeError("dunst did not start")
        self.start(["thunar", "--daemon"])
        if not wait_for(lambda: self.name_has_owner("org.freedesktop.FileManager1"), 30):
            raise RuntimeError("thunar did not take org.freedesktop.FileManager1")

    def boxes_of(self, pid, window):
        """The program's boxes: its windows with a box's caption that are transient for `window`, on any
        workspace."""
        out = self.run("xdotool", "search", "--all", "--pid", str(pid), "--name", "^(Congratulation|%s)$" % TITLE)
        return [int(w) for w in out.split() if int(w) != window and self.transient_for(int(w)) == window]

    def name_has_owner(self, name):
        return "true" in self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name)

    def first_opened(self):
        """The first file the handler of videos was given, once it has been given one."""
        if not os.path.exists(self.opened_log):
            return None
        with open(self.opened_log) as log:
            return log.read().split("\n")[0]

    def displayed(self):
        out = self.run("dunstctl", "count", "displayed").strip()
        return int(out) if out.isdigit() else None

    def history(self):
        """What dunst has closed, newest first, as (summary, body, appname, category) with the desktop entry."""
        try:
            data = json.loads(self.run("dunstctl", "history"))["data"][0]
        except (ValueError, KeyError, IndexError):
            return []
        return [(n["summary"]["data"], n["body"]["data"], n["appname"]["data"], n["category"]["data"]) for n in data]

    def selected_in_file_manager(self):
        """The files Thunar's front window has selected: Ctrl+C there, then the clipboard."""
        windows = self.run("xdotool", "search", "--onlyvisible", "--class", "Thunar").split()
        if not windows:
            return None
        window = int(windows[-1])
        self.run("wmctrl", "-i", "-a", "0x%x" % window)
        if not wait_for(lambda: self.active_window() == window, 10):
            return None
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=self.env, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("xdotool", "key", "ctrl+c")
        return wait_for(lambda: self.run("xclip", "-selection", "clipboard", "-o").strip(), 10)

    def file_manager_state(self):
        """What the desktop holds when Thunar's selection could not be read: every window with its workspace
        and class, the current workspace, the active window and what the clipboard offers."""
        def out(*command):
            try:
                return self.run(*command).strip()
            except (subprocess.SubprocessError, OSError) as error:
                return str(error)
        return (f"windows:\n{out('wmctrl', '-l', '-x')}\ncurrent: {out('xprop', '-root', '_NET_CURRENT_DESKTOP')}"
                f"\nactive: {out('xprop', '-root', '_NET_ACTIVE_WINDOW')}"
                f"\nclipboard offers: {out('xclip', '-selection', 'clipboard', '-o', '-t', 'TARGETS')}")

    def close_file_manager_windows(self):
        for window in self.run("xdotool", "search", "--onlyvisible", "--class", "Thunar").split():
            self.run("wmctrl", "-i", "-c", "0x%x" % int(window))
        wait_for(lambda: not self.run("xdotool", "search", "--onlyvisible", "--class", "Thunar").split(), 10)


class JobEndOnTheDesktopTest(DesktopSuite, unittest.TestCase):
    make_desktop = NotificationDesktop

    def start_program(self, name, *options):
        # Each case starts on the first workspace with no file manager window, whatever a case before left.
        self.desktop.run("wmctrl", "-s", "0")
        self.desktop.close_file_manager_windows()
        self.addCleanup(self.desktop.close_file_manager_windows)
        program_folder = os.path.join(self.folder.name, name) + "/"
        os.makedirs(program_folder)
        program = self.desktop.start([SITE_PROGRAM, self.site.address, program_folder, *options],
                                     cwd=self.folder.name)
        self.desktop.program_pid = program.pid
        self.addCleanup(stop_process, program)
        windows = wait_for(lambda: self.desktop.windows_of(program.pid), 60)
        self.assertTrue(windows, "the program's window shows")
        self.program, self.window = program, windows[0]
        self.video = os.path.join(program_folder, "My Videos", "kept.flv")
        return program

    def end_a_job_out_of_sight(self, page):
        """Hands over `page` by Ctrl+V, goes to another workspace while the video is held back, then lets it
        go; the job's box, once it is there."""
        d = self.desktop
        self.site.release.clear()
        self.site.video_asked.clear()
        d.run("xdotool", "windowmove", str(self.window), "300", "250")
        self.assertTrue(d.activate(self.window), "the program's window is active")
        subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=d.env, stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).communicate(page.encode(), timeout=10)
        x, y, _, _ = d.settled_geometry(self.window)
        d.run("xdotool", "mousemove", str(x + 4 + 7 + 150), str(y + 55 + 7 + 75), "click", "1")
        # The X server hands the click and then the keys to the window, in that order, once it is active.
        self.assertTrue(wait_for(lambda: d.active_window() == self.window, 10), "the window has the focus")
        d.run("xdotool", "key", "ctrl+v")
        self.assertTrue(wait_for(lambda: self.site.video_asked.is_set(), 20), "the job is fetching the video")
        # The user goes to another workspace and works there.
        d.run("wmctrl", "-s", "1")
        self.assertTrue(wait_for(lambda: d.active_window() != self.window, 10), "the window is not active")
        # Qt takes a window's focus out as lost only once no other window of its own takes it next, after a
        # time of its own (400 ms). Nothing outside the program sees that end: the frame drawn inactive is on
        # the workspace out of sight.
        time.sleep(1.5)
        self.site.release.set()
        boxes = wait_for(lambda: d.boxes_of(self.program.pid, self.window), 30)
        self.assertTrue(boxes, "the job's box shows")
        return boxes[0]

    def answer(self, box, key):
        d = self.desktop
        d.run("wmctrl", "-i", "-a", "0x%x" % box)
        self.assertTrue(wait_for(lambda: d.active_window() == box, 10), "the box is active")
        d.run("xdotool", "key", key)
        self.assertTrue(wait_for(lambda: box not in d.boxes_of(self.program.pid, self.window), 10), "the box is answered")

    def test_a_finished_job_out_of_sight_notifies_and_its_actions_open_and_show_the_video(self):
        d = self.desktop
        self.start_program("finished")
        box = self.end_a_job_out_of_sight(self.site.kept_page)
        self.assertTrue(wait_for(lambda: d.displayed() == 1, 10), "dunst shows the notification")

        # "Open video", the default action: the desktop's handler gets the saved file.
        d.run("dunstctl", "action", "0")
        opened = wait_for(lambda: d.first_opened(), 20)
        self.assertEqual(opened, self.video)
        self.assertIn(box, d.boxes_of(self.program.pid, self.window), "the box stays")
        # Answered, the box takes the notification with it, into dunst's history.
        self.answer(box, "n")
        self.assertTrue(wait_for(lambda: d.displayed() == 0 and d.history(), 10), "the notification is withdrawn")
        self.assertEqual(d.history()[0], ("Download finished", "kept.flv", TITLE, "transfer.complete"))

        # The next job's notification: "Show in folder" from dunst's menu, Thunar with the file selected.
        d.close_file_manager_windows()
        box = self.end_a_job_out_of_sight(self.site.kept_page)
        self.assertTrue(wait_for(lambda: d.displayed() == 1, 10), "dunst shows the notification")
        d.run("dunstctl", "context")
        self.assertTrue(wait_for(lambda: d.displayed() == 0, 10), "the notification goes once its action is taken")
        selected = wait_for(d.selected_in_file_manager, 30)
        self.assertEqual(selected, self.video, "Thunar shows the video selected; " + d.file_manager_state())
        self.assertIn(box, d.boxes_of(self.program.pid, self.window), "the box stays")

        # The finished question's Yes shows the folder the same way.
        d.close_file_manager_windows()
        self.answer(box, "y")
        selected = wait_for(d.selected_in_file_manager, 30)
        self.assertEqual(selected, self.video, "Yes shows the video selected; " + d.file_manager_state())
        d.close_file_manager_windows()

    def test_a_notification_goes_when_the_window_is_activated_or_the_box_answered(self):
        d = self.desktop
        self.start_program("withdrawn")
        for way in ("the window activated", "the box answered"):
            with self.subTest(way):
                box = self.end_a_job_out_of_sight(self.site.held_page)
                self.assertTrue(wait_for(lambda: d.displayed() == 1, 10), "dunst shows the notification")
                if way == "the window activated":
                    self.assertTrue(d.activate(self.window), "the window or its box is active")
                    self.assertTrue(wait_for(lambda: d.displayed() == 0, 10), "withdrawn once active")
                    self.answer(box, "Return")
                else:
                    self.answer(box, "Return")
                    self.assertTrue(wait_for(lambda: d.displayed() == 0, 10), "withdrawn once answered")
                self.assertTrue(wait_for(d.history, 10), "in dunst's history")
                self.assertEqual(d.history()[0], (ERROR_TEXT, "", TITLE, "transfer.error"))

    def test_turned_off_by_the_option_or_the_settings_file_no_notification_comes(self):
        d = self.desktop
        settings = os.path.join(d.env["XDG_CONFIG_HOME"], "vantrel", "vantrel.conf")
        for way in ("--no-notifications", "notifications=false"):
            with self.subTest(way):
                if way.startswith("--"):
                    self.start_program("off-option", way)
                else:
                    os.makedirs(os.path.dirname(settings), exist_ok=True)
                    with open(settings, "w") as file:
                        file.write("[General]\nnotifications=false\n")
                    self.addCleanup(os.remove, settings)
                    self.start_program("off-settings")
                shown_before = len(d.history())
                box = self.end_a_job_out_of_sight(self.site.held_page)
                self.assertEqual(settled(d.displayed), 0, "no notification")
                self.answer(box, "Return")
                self.assertEqual(len(d.history()), shown_before, "none was shown meanwhile")
                stop_process(self.program)


if __name__ == "__main__":
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        # CTest's SKIP_RETURN_CODE: only where the packages cannot be installed.
        print("SKIPPED: not installed: " + " ".join(missing), file=sys.stderr)
        sys.exit(77)
    unittest.main(argv=sys.argv[:1] + sys.argv[2:], verbosity=2)
