#!/usr/bin/env python3
"""End-to-end run of the real program under Xvfb, driven by keyboard input.

A copy of the program in a fresh folder harvests a sitemap from a local HTTP
server, saves a project, selects the local XML-RPC ping service and pings the
three harvested pages; the test checks the window title on the way, the pings
the service received, the stored project files and the log, then quits
through the menu and expects exit code 0. A second run harvests a sitemap
index with two children through the window.
"""

import argparse
import http.server
import os
import re
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from xsession import (APP_TITLE, LocalHttpServer, PingServer, SitemapServer, StepFailed, XSession,
                      sitemap_document, step)

HARVEST_TIMEOUT_S = 15
SAVE_TIMEOUT_S = 10
# Three pings with a pause of at least one second after each.
RUN_TIMEOUT_S = 30
PROJECT = "Beispiel"
SITEMAP_PATH = "/sitemap.xml"


def expect(condition, message):
    if not condition:
        raise StepFailed(message)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        raise StepFailed(f"cannot read {path}: {e}")


def wait_for_file(path, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.isfile(path):
            return
        time.sleep(0.05)
    raise StepFailed(f"{path} was not written within {timeout} s")


def run(binary):
    pages = [f"http://127.0.0.1/seite-{i}.html" for i in (1, 2, 3)]
    pings = PingServer()
    sitemap = None
    try:
        sitemap = SitemapServer({SITEMAP_PATH: sitemap_document(pages)})
        sitemap_url = sitemap.url(SITEMAP_PATH)
        with XSession(binary) as s:
            step(f"workspace {s.workdir}")
            # First row: the recording service; second row: a path the service
            # refuses, so pings to the wrong row never count.
            s.write_file("support/pings.txt",
                         f"{pings.url()}\r\n{pings.url('/anderer')}\r\n".encode("ascii"))
            s.start_xvfb()
            s.start_app()
            expect(s.title() == APP_TITLE, f"start-up title is {s.title()!r}")

            step("focus the window; the sitemap field has the focus, its text selected")
            s.focus()
            s.type(sitemap_url)
            field = s.copy_focused_text()
            expect(field == sitemap_url,
                   f"the sitemap field holds {field!r}: its initial text was not selected")
            step("Tab to Crawle, Space")
            s.key("Tab", "space")
            s.wait_title(f"{APP_TITLE} 3 Links gefunden", HARVEST_TIMEOUT_S)
            step(f"harvest done: {s.title()!r}")
            expect(sitemap.requests == [SITEMAP_PATH],
                   f"sitemap server saw {sitemap.requests}")

            step(f"Tab to the project field, type {PROJECT!r}, Tab to Speichern, Space")
            s.key("Tab")
            s.type(PROJECT)
            s.key("Tab", "space")
            projects_file = s.path("projekte", "projekte.txt")
            wait_for_file(projects_file, SAVE_TIMEOUT_S)
            # The file may be seen before it is written in full.
            time.sleep(0.2)
            expect(read_bytes(projects_file) == f"{PROJECT}\r\n".encode(),
                   f"projekte.txt holds {read_bytes(projects_file)!r}")

            step("Tab past Crawle and Sitemap-Datei to the service list; select its first row")
            s.key("Tab", "Tab", "Tab", "Down", "Home")

            step("Projekt > Starte Ping")
            s.open_menu("p")
            s.key("s")
            seen = []
            s.wait_title(f"{APP_TITLE} fertig gepingt \u2013 3 angenommen, 0 abgelehnt, 0 Fehler",
                         RUN_TIMEOUT_S, seen)
            step(f"titles seen: {seen}")
            progress = [t for t in seen if " Pinge " in t]
            # From the second URL on the title tells the time left.
            expected = [re.escape(f"{APP_TITLE} Pinge 0 von 2")] + [
                re.escape(f"{APP_TITLE} Pinge {n} von 2 \u2013 noch ") + r"0:00:0\d" for n in (1, 2)]
            expect(len(progress) == 3 and all(re.fullmatch(e, t) for e, t in zip(expected, progress)),
                   f"progress titles {progress}")

            received = pings.received()
            expect(received == [("Meine Seite", p) for p in pages],
                   f"the service received {received}")

            step("check the stored project files")
            folder = s.path("projekte", PROJECT)
            urls = read_bytes(os.path.join(folder, "urls.txt"))
            expect(urls == "".join(p + "\r\n" for p in pages).encode(),
                   f"urls.txt holds {urls!r}")
            sitemaps = read_bytes(os.path.join(folder, "sitemaps.txt"))
            expect(sitemaps == f"{sitemap_url}\r\n".encode(),
                   f"sitemaps.txt holds {sitemaps!r}")

            step("read the log through the clipboard (Tab from the service list)")
            s.key("Tab")
            log = s.copy_focused_text()
            replies = log.count("Thanks for the ping.")
            expect(replies == 3, f"the log holds {replies} replies:\n{log}")

            s.quit()
            step("program ended with exit code 0")
    finally:
        pings.close()
        if sitemap is not None:
            sitemap.close()


def sitemap_index_document(urls):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<sitemapindex xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">']
    for u in urls:
        lines.append(f"  <sitemap><loc>{u}</loc></sitemap>")
    lines.append("</sitemapindex>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def run_index(binary):
    """An index with two children: the pages of both, counted in the title."""
    first = [f"http://127.0.0.1/a-{i}.html" for i in (1, 2, 3)]
    second = [f"http://127.0.0.1/b-{i}.html" for i in (1, 2)]
    server = SitemapServer({})
    try:
        children = [server.url("/sitemap-a.xml"), server.url("/sitemap-b.xml")]
        server.documents.update({
            "/sitemap_index.xml": sitemap_index_document(children),
            "/sitemap-a.xml": sitemap_document(first),
            "/sitemap-b.xml": sitemap_document(second),
        })
        with XSession(binary) as s:
            step(f"index: workspace {s.workdir}")
            s.start_xvfb()
            s.start_app()
            s.focus()
            s.type(server.url("/sitemap_index.xml"))
            step("index: Tab to Crawle, Space")
            s.key("Tab", "space")
            s.wait_title(f"{APP_TITLE} 5 Links gefunden", HARVEST_TIMEOUT_S)
            step(f"index harvest done: {s.title()!r}")
            expect(server.requests == ["/sitemap_index.xml", "/sitemap-a.xml", "/sitemap-b.xml"],
                   f"sitemap server saw {server.requests}")
            tmp_xml = read_bytes(s.path("tmp.xml"))
            expect(tmp_xml == server.documents["/sitemap_index.xml"],
                   f"tmp.xml holds {tmp_xml!r}, not the index")
            s.quit("index: Datei > Beenden")
    finally:
        server.close()


class RefusingPingServer(PingServer):
    """The recording service, refusing the pages in `refused` as a busy
    service does. It answers in German, sent as Python's XML-RPC server sends
    every reply: UTF-8, Content-Type text/xml without a charset."""

    THANKS = "Danke f\u00fcrs Pingen."
    REFUSAL = "Zu viele Pings, bitte sp\u00e4ter wieder"

    def __init__(self, refused):
        self.refused = set(refused)
        super().__init__()

    def _ping(self, name, url):
        with self.lock:
            self.calls.append((name, url))
        if url in self.refused:
            return {"flerror": True, "message": self.REFUSAL}
        return {"flerror": False, "message": self.THANKS}


REFUSAL_PAGES = [f"http://127.0.0.1/artikel-{i}.html" for i in (1, 2, 3)]


def start_project_run(s, services, pages, row):
    """A workspace with the project PROJECT holding pages and the services
    list; the window loads the project, selects the list's first row and
    starts the run."""
    s.write_file("support/pings.txt", "".join(u + "\r\n" for u in services).encode("ascii"))
    s.write_file("projekte/projekte.txt", f"{PROJECT}\r\n".encode("ascii"))
    s.write_file(f"projekte/{PROJECT}/urls.txt", "".join(p + "\r\n" for p in pages).encode("ascii"))
    s.start_xvfb()
    s.start_app()
    s.focus()
    step(f"Tab to the project field, type {PROJECT!r}: its URL list is loaded")
    s.key("Tab", "Tab")
    s.type(PROJECT)
    step(f"Tab to the service list, select {row}; Projekt > Starte Ping")
    s.key("Tab", "Tab", "Tab", "Tab", "Down", "Home")
    s.open_menu("p")
    s.key("s")


def start_refusal_run(s, pings):
    """A workspace with the project PROJECT holding REFUSAL_PAGES; the window
    loads it, selects the service and starts the run, and waits for its end.
    Returns the end title."""
    s.write_file(f"projekte/{PROJECT}/sitemaps.txt", b"http://127.0.0.1/sitemap.xml\r\n")
    # A second row, so that moving down and back selects the first.
    start_project_run(s, [pings.url(), pings.url("/anderer")], REFUSAL_PAGES, "its row")
    end = f"{APP_TITLE} fertig gepingt \u2013 2 angenommen, 1 abgelehnt, 0 Fehler"
    s.wait_title(end, RUN_TIMEOUT_S)
    return end


def run_with_refusal(binary):
    """A run whose service refuses one URL: the title sums it up, the log
    names the refusal and the project's record file holds every outcome."""
    pings = RefusingPingServer([REFUSAL_PAGES[1]])
    try:
        with XSession(binary) as s:
            step(f"workspace {s.workdir} (a service that refuses one page)")
            end = start_refusal_run(s, pings)
            step(f"run done: {s.title()!r}")
            expect(pings.received() == [("Meine Seite", p) for p in REFUSAL_PAGES],
                   f"the service received {pings.received()}")

            step("check the record file")
            record = read_bytes(s.path("projekte", PROJECT, "protokoll.csv"))
            expect(record.startswith(b"\xef\xbb\xbfZeit;Dienst;URL;Ergebnis;Meldung\r\n"),
                   f"protokoll.csv begins {record[:60]!r}")
            lines = record[3:].decode("utf-8").split("\r\n")
            expect(len(lines) == 5 and lines[-1] == "", f"protokoll.csv holds {record!r}")
            # The German texts as the service sent them (text/xml read as XML says).
            thanks = RefusingPingServer.THANKS
            outcomes = [("angenommen", thanks), ("abgelehnt", RefusingPingServer.REFUSAL), ("angenommen", thanks)]
            for line, page, (result, message) in zip(lines[1:4], REFUSAL_PAGES, outcomes):
                pattern = (r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d;"
                           + re.escape(f"{pings.url()};{page};{result};{message}"))
                expect(re.fullmatch(pattern, line), f"record line {line!r}")

            step("read the log through the clipboard (Tab from the service list)")
            s.key("Tab")
            log = s.copy_focused_text().replace("\r\n", "\n").rstrip("\n").split("\n")
            expect(f"Abgelehnt bei {REFUSAL_PAGES[1]}: {RefusingPingServer.REFUSAL}" in log,
                   f"no refusal line in the log:\n{log}")
            expect(sum(f"<string>{thanks}</string>" in line for line in log) == 2,
                   f"the log does not hold the two replies as sent:\n{log}")
            expect(log[-1] == f"Ergebnis f\u00fcr {pings.url()}: 2 angenommen, 1 abgelehnt, 0 Fehler",
                   f"the log ends with {log[-1]!r}")
            expect(s.title() == end, f"title now {s.title()!r}")

            s.quit()
    finally:
        pings.close()


def closed_port():
    """A port on 127.0.0.1 that nothing listens on (bound, then closed)."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run_with_failures(binary):
    """A run whose every request fails with an error of two lines: the
    record still holds one physical line per request."""
    port = closed_port()
    pages = REFUSAL_PAGES[:2]
    with XSession(binary) as s:
        step(f"workspace {s.workdir} (a service that refuses connections, port {port})")
        service = f"http://127.0.0.1:{port}/RPC2"
        start_project_run(s, [service, f"http://127.0.0.1:{port}/anderer"], pages, "its row")
        s.wait_title(f"{APP_TITLE} fertig gepingt \u2013 0 angenommen, 0 abgelehnt, 2 Fehler", RUN_TIMEOUT_S)

        step("check the record file: one line per request")
        record = read_bytes(s.path("projekte", PROJECT, "protokoll.csv"))
        lines = record[3:].decode("utf-8").split("\r\n")
        expect(record.count(b"\n") == 3 and record.count(b"\r") == 3 and lines[-1] == "",
               f"protokoll.csv holds {record!r}")
        for line, page in zip(lines[1:3], pages):
            pattern = (r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d;"
                       + re.escape(f"{service};{page};Fehler;Socket Error # 10061 Connection refused."))
            expect(re.fullmatch(pattern, line), f"record line {line!r}")
        s.quit()


def run_leaving_project_field(binary):
    """Tab through the project field while its text names a listed project
    with stored files: the typed URL list and the sitemap field stay."""
    with XSession(binary) as s:
        step(f"workspace {s.workdir}")
        s.write_file("projekte/projekte.txt", b"projekte\r\n")
        s.write_file("projekte/projekte/urls.txt", b"http://gespeichert/\r\n")
        s.write_file("projekte/projekte/sitemaps.txt", b"http://gespeichert/sitemap.xml\r\n")
        s.start_xvfb()
        s.start_app()
        s.focus()

        step("Shift+Tab from the sitemap field to the URL list, type two URLs")
        s.key("shift+Tab")
        s.type("http://a/")
        s.key("Return")
        s.type("http://b/")

        step("Tab through Sitemap, Crawle and the project field to Speichern")
        s.key("Tab", "Tab", "Tab", "Tab")

        step("Shift+Tab back to the URL list: it still holds the typed URLs")
        s.key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
        urls = s.copy_focused_text()
        expect(urls == "http://a/\nhttp://b/", f"the URL list holds {urls!r}")
        s.key("Tab")
        field = s.copy_focused_text()
        expect(field == "Sitemap", f"the sitemap field holds {field!r}")

        s.quit()


# The reply of the slow sitemap comes this long after its request: longer than
# a key press takes, shorter than the wait before the stop dialog shows.
SLOW_REPLY_S = 1.0


class SlowSitemapServer(LocalHttpServer):
    """Answers every GET with a one-link sitemap SLOW_REPLY_S after the request;
    records when each request came and when its reply went out."""

    def __init__(self):
        self.events = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.events.append(("request", time.monotonic()))
                time.sleep(SLOW_REPLY_S)
                body = b"<urlset><url><loc>http://127.0.0.1/a</loc></url></urlset>"
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()
                outer.events.append(("reply", time.monotonic()))

            def log_message(self, *args):
                pass

        super().__init__(Handler)


def start_crawl_by_keys(s, address, label):
    """Starts the program of session s, types address into the sitemap
    field, then Tab to "Crawle" and Space."""
    step(f"workspace {s.workdir}")
    s.start_xvfb()
    s.start_app()
    s.focus()
    s.type(address)
    step(label)
    s.key("Tab", "space")


def run_input_waits_for_request(binary):
    """A key pressed while a download is under way waits until it is over: a
    second Space on Crawle starts the second download only after the first
    reply, never a download nested inside the first."""
    server = SlowSitemapServer()
    try:
        with XSession(binary) as s:
            start_crawl_by_keys(s, server.url(SITEMAP_PATH),
                                "Tab to Crawle, Space, and Space again while the first download waits")
            deadline = time.monotonic() + HARVEST_TIMEOUT_S
            while not server.events and time.monotonic() < deadline:
                time.sleep(0.02)
            expect(server.events, "the first download never reached the server")
            s.key("space")
            deadline = time.monotonic() + HARVEST_TIMEOUT_S
            while len(server.events) < 4 and time.monotonic() < deadline:
                time.sleep(0.05)
            kinds = [kind for kind, _ in server.events]
            expect(kinds == ["request", "reply", "request", "reply"],
                   f"the server saw {kinds}: the second Space was taken during the first download")
            s.wait_title(f"{APP_TITLE} 1 Links gefunden", HARVEST_TIMEOUT_S)

            s.quit()
    finally:
        server.close()



class StallingServer:
    """Takes connections on 127.0.0.1 and never answers; counts them."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(5)
        self.port = self.socket.getsockname()[1]
        self.connections = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.connections.append(connection)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def close(self):
        self.socket.close()
        for connection in self.connections:
            connection.close()


# The stop dialog shows 2 s into a request; the program ends this soon after
# the close box once the dialog is up.
CLOSE_TIMEOUT_S = 5
DIALOG_POLL_S = 0.05


def run_close_during_transfer(binary):
    """The close box while the stop dialog of a download is up (the window
    manager's close request, which a modal dialog would drop): the download
    stops and the program ends with exit code 0."""
    server = StallingServer()
    try:
        with XSession(binary) as s:
            start_crawl_by_keys(s, server.url(SITEMAP_PATH),
                                "Tab to Crawle, Space: a download that gets no answer")
            deadline = time.monotonic() + HARVEST_TIMEOUT_S
            while len(s.visible_windows()) < 2 and time.monotonic() < deadline:
                time.sleep(DIALOG_POLL_S)
            expect(len(s.visible_windows()) >= 2, "the stop dialog did not show")
            step("close box of the window while the dialog shows")
            s.close_window()
            code = s.wait_exit(CLOSE_TIMEOUT_S)
            expect(code == 0, f"exit code {code}")
            step("program ended with exit code 0")
    finally:
        server.close()


class IndexNowEndpoint(LocalHttpServer):
    """An IndexNow endpoint on 127.0.0.1 that also serves the key file of the
    site 127.0.0.1:<port>; records every request and answers each POST of a
    batch with 202."""

    def __init__(self, key):
        self.key = key
        self.requests = []
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def _answer(self, status, body=b""):
                self.send_response(status)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                with outer.lock:
                    outer.requests.append(("GET", self.path, b"", ""))
                if self.path == f"/{outer.key}.txt":
                    self._answer(200, outer.key.encode("ascii") + b"\r\n")
                else:
                    self._answer(404)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with outer.lock:
                    outer.requests.append(("POST", self.path, body, self.headers.get("Content-Type", "")))
                self._answer(202 if self.path == "/indexnow" else 404)

            def log_message(self, *args):
                pass

        super().__init__(Handler)

    def received(self):
        with self.lock:
            return list(self.requests)


def run_indexnow(binary):
    """An IndexNow run through the real window: the key file is fetched from
    the site, one batch goes to the endpoint, the title sums up and the
    project's record gets one line per URL."""
    key = "e2eSchluessel-0123456789"
    endpoint = IndexNowEndpoint(key)
    try:
        pages = [endpoint.url(f"/seite-{i}.html") for i in (1, 2, 3)]
        service = f"{endpoint.url('/indexnow')}?key={key}"
        with XSession(binary) as s:
            step(f"workspace {s.workdir} (an IndexNow endpoint)")
            # A second row, so that moving down and back selects the first.
            start_project_run(s, [service, endpoint.url("/anderer")], pages, "its IndexNow row")
            seen = []
            end = f"{APP_TITLE} fertig gepingt \u2013 3 angenommen, 0 abgelehnt, 0 Fehler"
            s.wait_title(end, RUN_TIMEOUT_S, seen)
            step(f"titles seen: {seen}")
            # No pause follows the one batch, so the progress title may be
            # gone before it is seen.
            progress = [t for t in seen if " Pinge " in t]
            expect(progress in ([], [f"{APP_TITLE} Pinge 0 von 2"]), f"progress titles {progress}")

            body = ('{"host":"127.0.0.1","key":"%s","urlList":[%s]}'
                    % (key, ",".join(f'"{p}"' for p in pages))).encode("utf-8")
            received = endpoint.received()
            expect(received == [("GET", f"/{key}.txt", b"", ""),
                                ("POST", "/indexnow", body, "application/json; charset=utf-8")],
                   f"the endpoint received {received}")

            step("check the record file")
            record = read_bytes(s.path("projekte", PROJECT, "protokoll.csv"))
            expect(record.startswith(b"\xef\xbb\xbfZeit;Dienst;URL;Ergebnis;Meldung\r\n"),
                   f"protokoll.csv begins {record[:60]!r}")
            lines = record[3:].decode("utf-8").split("\r\n")
            expect(len(lines) == 5 and lines[-1] == "", f"protokoll.csv holds {record!r}")
            for line, page in zip(lines[1:4], pages):
                pattern = (r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d;"
                           + re.escape(f"{service};{page};angenommen;empfangen, Schl\u00fcssel wird gepr\u00fcft"))
                expect(re.fullmatch(pattern, line), f"record line {line!r}")

            step("read the log through the clipboard (Tab from the service list)")
            s.key("Tab")
            log = s.copy_focused_text().replace("\r\n", "\n").rstrip("\n").split("\n")
            expect(log == [f"IndexNow 127.0.0.1: 3 URLs \u2013 HTTP/1.1 202 Accepted \u2013 "
                           "empfangen, Schl\u00fcssel wird gepr\u00fcft",
                           f"Ergebnis f\u00fcr {service}: 3 angenommen, 0 abgelehnt, 0 Fehler"],
                   f"the log holds {log}")

            s.quit()
    finally:
        endpoint.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True, help="the built skervan program")
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        print(f"[e2e] FAILED: no program at {args.binary}", flush=True)
        return 1
    try:
        run(args.binary)
        run_with_refusal(args.binary)
        run_with_failures(args.binary)
        run_leaving_project_field(args.binary)
        run_index(args.binary)
        run_input_waits_for_request(args.binary)
        run_close_during_transfer(args.binary)
        run_indexnow(args.binary)
    except StepFailed as e:
        print(f"[e2e] FAILED: {e}", flush=True)
        return 1
    print("[e2e] passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
