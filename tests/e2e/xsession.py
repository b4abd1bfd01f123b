"""Runs the real program under a private Xvfb and drives it with xdotool.

Shared by the end-to-end test and scripts/screenshot.py. Python standard
library only; the X tools come from Debian's xvfb, xdotool, xclip and
imagemagick packages.
"""

import ctypes
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time
import xmlrpc.server

APP_TITLE = "Korvantis Skervan (reloaded) v.0.2b"

# Time limits, so that a fault ends in a clear failure instead of a hang.
XVFB_START_TIMEOUT_S = 10
WINDOW_APPEAR_TIMEOUT_S = 20
XDOTOOL_TIMEOUT_S = 10
POPUP_TIMEOUT_S = 5
EXIT_TIMEOUT_S = 10
POLL_INTERVAL_S = 0.05
KEY_DELAY_MS = 30


class StepFailed(Exception):
    pass


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


_CLIENT_MESSAGE = 33


def send_close_request(display, wid):
    """What a window manager's close box sends: the client message
    WM_PROTOCOLS / WM_DELETE_WINDOW to the window (ICCCM 4.2.8.1), through
    libX11 (which xdotool itself uses), since xdotool cannot send it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise StepFailed(f"cannot open display {display}")
    try:
        event = _XEvent()
        event.xclient.type = _CLIENT_MESSAGE
        event.xclient.window = int(wid)
        event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(connection, int(wid), 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
    finally:
        x11.XCloseDisplay(connection)


def step(text):
    print(f"[e2e] {text}", flush=True)


class LocalHttpServer:
    """An HTTP server on 127.0.0.1, on a free port, serving handler (a
    BaseHTTPRequestHandler class) from a thread of its own."""

    def __init__(self, handler):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class SitemapServer(LocalHttpServer):
    """Serves fixed documents by path on 127.0.0.1, on a free port."""

    def __init__(self, documents):
        self.documents = dict(documents)
        self.requests = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                body = outer.documents.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/xml")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        super().__init__(Handler)


class PingServer:
    """XML-RPC weblogUpdates.ping service on 127.0.0.1 that records each call.

    Only the path /RPC2 answers; any other path gets 404, so a ping sent to
    another row of the service list never counts as received.
    """

    PATH = "/RPC2"

    def __init__(self):
        self.calls = []
        self.lock = threading.Lock()

        class Handler(xmlrpc.server.SimpleXMLRPCRequestHandler):
            rpc_paths = (PingServer.PATH,)

        self.server = xmlrpc.server.SimpleXMLRPCServer(
            ("127.0.0.1", 0), requestHandler=Handler, logRequests=False, allow_none=True)
        self.server.register_function(self._ping, "weblogUpdates.ping")
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def _ping(self, name, url):
        with self.lock:
            self.calls.append((name, url))
        return {"flerror": False, "message": "Thanks for the ping."}

    def url(self, path=PATH):
        return f"http://127.0.0.1:{self.port}{path}"

    def received(self):
        with self.lock:
            return list(self.calls)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def sitemap_document(urls):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">']
    for u in urls:
        lines.append(f"  <url><loc>{u}</loc><lastmod>2024-05-01</lastmod></url>")
    lines.append("</urlset>")
    return ("\n".join(lines) + "\n").encode("utf-8")


class XSession:
    """A fresh workspace holding a copy of the program, a private X server and
    the running program. Use as a context manager: everything started is
    ended on leaving, also after a failure."""

    def __init__(self, binary, screen="1280x1024x24", keep_on_failure=True):
        self.binary = os.path.abspath(binary)
        self.screen = screen
        self.keep_on_failure = keep_on_failure
        # The workspace is the program's folder; home, log and screenshots lie
        # beside it so they are not mistaken for files the program wrote.
        self.root = tempfile.mkdtemp(prefix="skervan-e2e-")
        self.workdir = os.path.join(self.root, "workspace")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.workdir)
        os.makedirs(self.home, mode=0o700)
        self.program = os.path.join(self.workdir, "skervan")
        shutil.copy2(self.binary, self.program)
        self.xvfb = None
        self.app = None
        self.wid = None
        self.display = None
        self.failed = False

    # --- life cycle -------------------------------------------------------

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self.failed = True
            self.screenshot_on_failure()
        self._stop_app()
        self._stop_xvfb()
        if self.failed:
            self.print_program_output()
        if self.failed and self.keep_on_failure:
            print(f"[e2e] kept for inspection: {self.root}", flush=True)
        else:
            shutil.rmtree(self.root, ignore_errors=True)
        return False

    def print_program_output(self, lines=20):
        try:
            with open(os.path.join(self.root, "program-output.txt"), "rb") as f:
                tail = f.read().decode("utf-8", errors="replace").splitlines()[-lines:]
        except OSError:
            return
        if tail:
            print("[e2e] last output of the program:", flush=True)
            for line in tail:
                print(f"    {line}", flush=True)

    def path(self, *parts):
        return os.path.join(self.workdir, *parts)

    def write_file(self, relative, data):
        full = self.path(*relative.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)

    def start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + XVFB_START_TIMEOUT_S
        os.set_blocking(read_fd, False)
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.xvfb.poll() is not None:
                os.close(read_fd)
                raise StepFailed("Xvfb did not report its display")
            try:
                chunk = os.read(read_fd, 16)
            except BlockingIOError:
                time.sleep(POLL_INTERVAL_S)
                continue
            if not chunk:
                time.sleep(POLL_INTERVAL_S)
                continue
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()
        step(f"Xvfb runs on display {self.display}")

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["QT_QPA_PLATFORM"] = "xcb"
        env["HOME"] = self.home
        env["XDG_RUNTIME_DIR"] = self.home
        env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        env["XDG_CACHE_HOME"] = os.path.join(self.home, ".cache")
        for key in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORMTHEME"):
            env.pop(key, None)
        return env

    def start_app(self):
        with open(os.path.join(self.root, "program-output.txt"), "wb") as output:
            self.app = subprocess.Popen([self.program], cwd=self.workdir, env=self.env(),
                                        stdout=output, stderr=subprocess.STDOUT)
        out = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.app.pid),
                           timeout=WINDOW_APPEAR_TIMEOUT_S)
        self.wid = out.split()[0]
        step(f"program window {self.wid} is visible (pid {self.app.pid})")

    def _stop_app(self):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()

    def _stop_xvfb(self):
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()

    def wait_exit(self, timeout=EXIT_TIMEOUT_S):
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"program did not end within {timeout} s")

    def close_window(self):
        """The close box of the window, as a window manager sends it."""
        send_close_request(self.display, self.wid)

    def quit(self, label="Datei > Beenden"):
        """Datei > Beenden; the program must end with exit code 0."""
        step(label)
        self.open_menu("d")
        self.key("b")
        code = self.wait_exit()
        if code != 0:
            raise StepFailed(f"exit code {code}")

    # --- X tools ----------------------------------------------------------

    def run_tool(self, *args, timeout=XDOTOOL_TIMEOUT_S, check=True):
        try:
            done = subprocess.run(list(args), env=self.env(), capture_output=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"{' '.join(args)} did not finish within {timeout} s")
        if check and done.returncode != 0:
            raise StepFailed(f"{' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode("utf-8", errors="replace")

    def xdotool(self, *args, timeout=XDOTOOL_TIMEOUT_S):
        return self.run_tool("xdotool", *args, timeout=timeout)

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.wid)

    def key(self, *keys):
        self.xdotool("key", "--delay", str(KEY_DELAY_MS), *keys)

    def type(self, text):
        if "\n" in text:
            raise ValueError("press Return for a line break")
        self.xdotool("type", "--delay", str(KEY_DELAY_MS), text)

    def title(self):
        return self.xdotool("getwindowname", self.wid).rstrip("\n")

    def wait_title(self, expected, timeout, seen=None):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            last = self.title()
            if seen is not None and (not seen or seen[-1] != last):
                seen.append(last)
            if last == expected:
                return
            if self.app.poll() is not None:
                raise StepFailed(f"program ended (code {self.app.returncode}) "
                                 f"while waiting for title {expected!r}")
            others = [w for w in self.visible_windows() if w != self.wid]
            if others:
                # No menu is open while a title is awaited: this is a message box.
                raise StepFailed(f"a box {self.xdotool('getwindowname', others[0]).strip()!r} "
                                 f"opened while waiting for title {expected!r} "
                                 f"(title now {last!r})")
            time.sleep(POLL_INTERVAL_S)
        raise StepFailed(f"title {expected!r} not seen within {timeout} s; last: {last!r}")

    def visible_windows(self):
        done = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid)],
                              env=self.env(), capture_output=True, timeout=XDOTOOL_TIMEOUT_S)
        return done.stdout.decode().split()

    def open_menu(self, access_key):
        """alt+<key>, then waits until the menu's popup window is mapped."""
        self.key(f"alt+{access_key}")
        deadline = time.monotonic() + POPUP_TIMEOUT_S
        while time.monotonic() < deadline:
            if any(w != self.wid for w in self.visible_windows()):
                return
            time.sleep(POLL_INTERVAL_S)
        raise StepFailed(f"menu alt+{access_key} did not open within {POPUP_TIMEOUT_S} s")

    def copy_focused_text(self):
        """Ctrl+A, Ctrl+C in the focused control; returns the clipboard."""
        self.key("ctrl+a", "ctrl+c")
        time.sleep(0.2)
        return self.run_tool("xclip", "-o", "-selection", "clipboard")

    def capture(self, target, window=None):
        self.run_tool("import", "-window", window or "root", target, timeout=30)
        return target

    def screenshot_on_failure(self):
        if self.xvfb is None or self.xvfb.poll() is not None:
            return
        try:
            shot = self.capture(os.path.join(self.root, "failure.png"))
            print(f"[e2e] screenshot of the failure: {shot}", flush=True)
        except Exception as e:  # a failed screenshot must not hide the real failure
            print(f"[e2e] no screenshot: {e}", flush=True)
