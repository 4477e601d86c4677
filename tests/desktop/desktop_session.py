"""The private session that each desktop suite starts its desktop in (openbox, sway, KWin, GNOME Shell, and
the notification suite's openbox with dunst and Thunar), and the suite's start and end around it."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_site import DesktopSite, clean_environment, stop_process  # noqa: E402
from private_session import NO_GVFS, tell_the_bus, unmount_below  # noqa: E402


class DesktopSession:
    """A folder of the desktop's own (its runtime, home and settings, 0700, of `owner` when given), the
    processes started in it and their log. gvfs is kept out of the programs started here and of the services
    the session bus starts. stop() ends each process by its id, newest first, unmounts what a service mounted
    in the folder anyway, and removes it."""

    def __init__(self, name, owner=None):
        self.folder = tempfile.mkdtemp(prefix=f"vantrel-{name}.")
        os.chmod(self.folder, 0o700)
        if owner is not None:
            os.chown(self.folder, owner, owner)
        self.processes = []
        self.log = open(os.path.join(self.folder, name + ".log"), "w")
        tell_the_bus(NO_GVFS)

    def environment(self, **extra):
        """The environment of a program of this desktop: none of the caller's proxies, gvfs or displays but
        those in `extra`."""
        env = clean_environment(**extra)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            if name not in extra:
                env.pop(name, None)
        return env

    def start(self, command, env, **options):
        """Starts a process of the desktop, its output in the log unless `options` say otherwise."""
        options.setdefault("stdout", self.log)
        options.setdefault("stderr", self.log)
        process = subprocess.Popen(command, env=env, **options)
        self.processes.append(process)
        return process

    def log_end(self):
        """The log's last lines, for a start that failed."""
        self.log.flush()
        with open(self.log.name, errors="replace") as log:
            return log.read()[-2000:]

    def stop(self):
        for process in reversed(self.processes):
            stop_process(process)
        self.log.close()
        unmount_below(self.folder)
        shutil.rmtree(self.folder, ignore_errors=True)


class DesktopSuite:
    """What a test class starts once for its tests and ends after them, whatever failed: its desktop
    (`make_desktop`, a DesktopSession), the loopback site and a folder for the programs, then what
    started() adds."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.site = cls.folder = None
        try:
            cls.desktop = cls.make_desktop()
            cls.site = DesktopSite()
            cls.folder = tempfile.TemporaryDirectory()
            cls.started()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def started(cls):
        """What the suite starts on its desktop besides: nothing, unless a suite says."""

    @classmethod
    def tearDownClass(cls):
        if cls.site:
            cls.site.stop()
        if cls.desktop:
            cls.desktop.stop()
        if cls.folder:
            cls.folder.cleanup()
