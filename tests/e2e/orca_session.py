"""The screen reader tests' session: openbox, speech-dispatcher and Orca on a private session bus and a
virtual display, the demo site and the program against it, and the steps every such test starts and ends with.

The tests that use it run inside a private session bus and a virtual display:
    dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" python3 TEST.py SITE_PROGRAM DEMO_SITE
It starts openbox (Orca speaks only for the active window), speech-dispatcher with a module that writes
each utterance to a file, and Orca with its debug record on a pseudo-terminal, whose "SPEECH OUTPUT" lines
are what a person would hear. Accessibility is switched on as a desktop does (toolkit-accessibility, which
the accessibility bus turns into org.a11y.Status IsEnabled). Keys go through the X server (xdotool).
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

NEEDED = ["orca", "speech-dispatcher", "openbox", "xdotool", "xclip", "gsettings", "gdbus", "script"]
MISSING = [tool for tool in NEEDED if shutil.which(tool) is None]
if MISSING:
    print(f"SKIP: the screen reader test needs {', '.join(MISSING)} (Debian packages orca, speech-dispatcher, "
          "openbox, xdotool, xclip, libglib2.0-bin, bsdutils)")
    sys.exit(77)

# The helpers beside this file, imported without leaving compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from private_session import end_session, private_session  # noqa: E402

# The session's home and settings, with folders for speech-dispatcher and Orca's settings.
SESSION = private_session("speech", "orca")
# The helpers of the accessibility bus test; importing it loads pyatspi, so only after the session's set-up.
from atspi_test import SITE_PROGRAM, DEMO_SITE, descendants, wait_for, set_clipboard  # noqa: E402

LOGO = "Drop a video link here"
# The box's button by its name and its role: Orca 43 says "OK push button", Orca 48 "OK button".
OK_BUTTON = r"\bOK\b.*\bbutton\b"
TITLE = "Vantrel 1.2"
ORCA_START_S = 120  # Orca's first start compiles and loads a lot; slow on a busy machine
SPEECH_S = 15  # the wait for one utterance after a key


class Speech:
    """Orca's SPEECH OUTPUT lines as they arrive, read live from its record on a pseudo-terminal."""

    PATTERN = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\[?\{.*)?$")

    def __init__(self, path):
        self.path = path
        self.lines = []
        self.seen = 0  # lines before this one are already used
        self.lock = threading.Lock()  # guards lines and seen
        self.stopped = threading.Event()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        while not os.path.exists(self.path) and not self.stopped.wait(0.05):
            pass
        with open(self.path, "r", errors="replace") as record:
            pending = ""
            while not self.stopped.is_set():
                chunk = record.read()
                if not chunk:
                    self.stopped.wait(0.05)
                    continue
                pending += chunk
                *complete, pending = pending.split("\n")
                for line in complete:
                    match = self.PATTERN.search(line)
                    if match and match.group(1).strip():
                        with self.lock:
                            self.lines.append(match.group(1).strip())

    def mark(self):
        """From here on, only what is spoken next counts."""
        with self.lock:
            self.seen = len(self.lines)

    def since_mark(self):
        with self.lock:
            return list(self.lines[self.seen:])

    def wait_for(self, pattern, timeout=SPEECH_S):
        """The first line since the mark that matches `pattern`, within bounds; moves the mark past it."""
        wanted = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                for i in range(self.seen, len(self.lines)):
                    if wanted.search(self.lines[i]):
                        self.seen = i + 1
                        return self.lines[i]
            time.sleep(0.05)
        return None

    def all(self):
        with self.lock:
            return list(self.lines)

    def stop(self):
        self.stopped.set()
        self.reader.join(5)


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "80", *keys], check=True, timeout=20)


def started(command, **kwargs):
    return subprocess.Popen(command, stdin=subprocess.DEVNULL, **kwargs)


def ended(process, timeout=20):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


class Desktop:
    """openbox, speech-dispatcher, the accessibility setting and Orca, each in a folder of its own."""

    def __init__(self):
        root = SESSION.name
        self.window_manager = started(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        # As a desktop does when its screen reader is on: the accessibility bus reports IsEnabled.
        subprocess.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility", "true"],
                       check=True, timeout=20)
        self.speech_dispatcher = self.start_speech_dispatcher(os.path.join(root, "speech"))
        self.record = os.path.join(root, "orca.log")
        self.speech = Speech(self.record)
        # A pseudo-terminal as Orca's debug file: its lines arrive as they are spoken, not when a buffer fills.
        self.orca = started(["script", "-q", "-f", "-e", "-c",
                             f"orca --replace -u {os.path.join(root, 'orca')} --debug-file /dev/tty", self.record],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start_speech_dispatcher(self, folder):
        self.spoken = os.path.join(folder, "spoken.txt")
        os.makedirs(os.path.join(folder, "modules"))
        with open(os.path.join(folder, "speechd.conf"), "w") as conf:
            conf.write('AudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                       'AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\n'
                       'LanguageDefaultModule "en" "file"\nDefaultLanguage "en"\n')
        with open(os.path.join(folder, "modules", "file.conf"), "w") as conf:
            conf.write(f'GenericExecuteSynth "printf \'%s\\\\n\' \\\'$DATA\\\' >> {self.spoken}"\n'
                       'GenericLanguage "en" "en" "utf-8"\nAddVoice "en" "MALE1" "file"\n')
        socket = os.path.join(folder, "speechd.sock")
        os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + socket
        process = started(["speech-dispatcher", "-s", "-t", "0", "-C", folder, "-c", "unix_socket", "-S", socket,
                           "-L", folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(socket), 20)
        return process

    def stop(self):
        for process in (self.orca, self.speech_dispatcher, self.window_manager):
            ended(process)
        self.speech.stop()
        # Orca's whole record, for a look at why it said what it said.
        if os.environ.get("VANTREL_ORCA_RECORD"):
            shutil.copyfile(self.record, os.environ["VANTREL_ORCA_RECORD"])
        end_session(SESSION)


class Program:
    """The demo site with its large slow video, and the program against it."""

    def __init__(self, language=None):
        """`language`: the program's LANGUAGE, as a user's locale sets it; None keeps the session's."""
        import pyatspi  # only once the accessibility bus holds the setting

        self.pyatspi = pyatspi
        self.folder = tempfile.TemporaryDirectory()
        self.site = started([DEMO_SITE], stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.site.stdout], [], [], 20)
        line = self.site.stdout.readline() if ready else ""
        match = re.search(r"listening (127\.0\.0\.1:\d+)", line)
        if not match:
            raise RuntimeError(f"demo site: {line!r}")
        self.address = "http://" + match.group(1)
        env = dict(os.environ)
        for name in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY",
                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            env.pop(name, None)
        if language:
            env["LANGUAGE"] = language
        self.program_folder = os.path.join(self.folder.name, "program") + "/"
        os.makedirs(self.program_folder)
        self.process = started([SITE_PROGRAM, self.address, self.program_folder], cwd=self.folder.name, env=env)
        self.application = wait_for(self.find_application, 60)

    def find_application(self):
        for application in self.pyatspi.Registry.getDesktop(0):
            if application is not None and application.get_process_id() == self.process.pid:
                return application
        return None

    def named(self, name):
        for accessible in descendants(self.application):
            if accessible.name == name:
                return accessible
        return None

    def focused(self, name):
        accessible = self.named(name)
        return accessible is not None and accessible.getState().contains(self.pyatspi.STATE_FOCUSED)

    def document(self):
        for accessible in descendants(self.application):
            if accessible.getRole() == self.pyatspi.ROLE_DOCUMENT_WEB and accessible.childCount > 0:
                return accessible
        return None

    def stop(self):
        ended(self.process)
        ended(self.site)
        self.folder.cleanup()


class Session(unittest.TestCase):
    """One person's session, step by step: each test of a subclass goes on from where the one before left
    off. `language` is the program's LANGUAGE (None keeps the session's)."""

    language = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop()
        cls.speech = cls.desktop.speech
        cls.program = None
        try:
            if not cls.speech.wait_for(r"Screen reader on", ORCA_START_S):
                raise AssertionError("Orca did not say 'Screen reader on' within the bound")
            cls.program = Program(language=cls.language)
            if cls.program.application is None:
                raise AssertionError("the program did not show up on the accessibility bus")
            # openbox gives the new window the focus; Orca then names it.
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{TITLE}$"],
                                    capture_output=True, text=True, timeout=60).stdout.split()
            if not window:
                raise AssertionError("the window never showed")
            subprocess.run(["xdotool", "windowactivate", "--sync", window[0]], timeout=20)
            if not cls.speech.wait_for(re.escape(TITLE), 60):
                raise AssertionError(f"Orca never named the window; it said {cls.speech.all()}")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        print("\nWhat Orca said, in order:", file=sys.stderr)
        for line in cls.speech.all():
            print(f"  SPEECH OUTPUT: '{line}'", file=sys.stderr)
        if cls.program:
            cls.program.stop()
        cls.desktop.stop()

    def press_until(self, keys, pattern, presses=8):
        """Presses `keys` until Orca says something that matches `pattern`; what it said then."""
        for _ in range(presses):
            self.speech.mark()
            key(*keys)
            spoken = self.speech.wait_for(pattern, 4)
            if spoken:
                return spoken
        return None
