"""The loopback site and the helpers that the desktop tests share (openbox_test.py, sway_test.py).

The site serves the maker's start page and a video page whose video is held back until the test lets it
go, and then is missing: the job ends with the download error exactly when the test wants, while the
window is covered. A second video page's video is held back the same way and then arrives whole, for the
end with the finished question.
"""
import http.server
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from private_session import NO_GVFS  # noqa: E402

POLL_S = 0.05
WAIT_S = 30
HELD_VIDEO_S = 60  # the longest the video is held back
KEYWORDS_X, KEYWORDS_Y = 4 + 315 + 100, 55 + 47 + 10  # in the window's keyword box
KEYWORDS = "cats"  # what the tests type there: the site sees them in the search's address
KEPT_VIDEO = b"FLV\x01" + bytes(range(256)) * 64  # the kept page's video, saved as "kept.flv"


def wait_for(find, timeout=WAIT_S):
    """Polls `find` until it gives something true, within bounds; None when it never did."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = find()
        except (subprocess.SubprocessError, OSError, ValueError):
            found = None
        if found:
            return found
        time.sleep(POLL_S)
    return None


def wait_and_time(find, timeout=WAIT_S):
    """wait_for, and the seconds it took: for a latency the test prints, never asserts."""
    start = time.monotonic()
    found = wait_for(find, timeout)
    return found, time.monotonic() - start


def settled(read, rounds=4, timeout=10):
    """The value `read` gives once it has stayed the same for `rounds` polls in a row; None if it never did."""
    last, same = None, 0
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = read()
        same = same + 1 if value is not None and value == last else 0
        if same >= rounds:
            return value
        last = value
        time.sleep(0.1)
    return None


def stop_process(process, timeout=10):
    """Ends a process this test started, by its id: politely, then for good."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout)


def clean_environment(**extra):
    """The caller's environment without its proxies and with gvfs kept out; with a HOME of its own, the
    program also gets its own cache, settings and data folders there, never the caller's."""
    env = dict(os.environ, **NO_GVFS)
    for name in ("http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                 "ALL_PROXY", "NO_PROXY"):
        env.pop(name, None)
    if "HOME" in extra:
        for name, folder in (("XDG_CACHE_HOME", ".cache"), ("XDG_CONFIG_HOME", ".config"),
                             ("XDG_DATA_HOME", ".local/share")):
            env[name] = os.path.join(extra["HOME"], folder)
    env.update(extra)
    return env


class DesktopSite:
    def __init__(self):
        self.release = threading.Event()
        self.video_asked = threading.Event()
        self.page_asked = threading.Event()
        self.searches = []  # the keywords of each search the program asked for, as sent
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                if self.path.startswith("/breakse.html?q="):
                    site.searches.append(self.path[len("/breakse.html?q="):])
                    return self.send(200, b"<!DOCTYPE html><title>found</title><p>Found</p>")
                if self.path == "/blankbreak.html":
                    return self.send(200, b"<!DOCTYPE html><title>start</title><p>Start page</p>")
                if self.path == "/index/held.html":
                    site.page_asked.set()
                    thumb = f"{site.address}/v/held.jpg".encode()
                    return self.send(200, b'<html><head><meta name="embed_video_thumb_url" content="' +
                                     thumb + b'"></head><body>held</body></html>')
                if self.path == "/v/held.flv":
                    site.video_asked.set()
                    site.release.wait(HELD_VIDEO_S)
                if self.path == "/www.break.com/index/kept.html":
                    thumb = f"{site.address}/v/kept.jpg".encode()
                    return self.send(200, b'<html><head><meta name="embed_video_thumb_url" content="' +
                                     thumb + b'"></head><body>kept</body></html>')
                if self.path == "/v/kept.flv":
                    site.video_asked.set()
                    site.release.wait(HELD_VIDEO_S)
                    return self.send(200, KEPT_VIDEO)
                return self.send(404, b"missing")

            def send(self, status, body):
                self.send_response(status)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.address = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.held_page = self.address + "/index/held.html"
        # The video's name comes from the part after the video host's "/index/": "kept.flv".
        self.kept_page = self.address + "/www.break.com/index/kept.html"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()
