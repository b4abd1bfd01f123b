#!/usr/bin/env python3
"""A week of a site, announced unattended, as a timer would: three runs of
`skervan --run woche --harvest --changed-only` against a local sitemap and a
local XML-RPC ping service, each printed with its standard output and exit
code.

  Monday     the first run: every page of the sitemap is announced;
  Tuesday    nothing changed: nothing is sent;
  Wednesday  two pages have a new lastmod and one page is new: exactly
             these three are sent.

Usage: python3 scripts/simulate_week.py [--binary build/skervan]
Exit code 0 when the three runs send what they should.
"""

import argparse
import datetime
import http.server
import os
import re
import subprocess
import sys
import tempfile
import threading

RUN_TIMEOUT_S = 120
PROJECT = "woche"


class Site:
    """The site's sitemap and a ping service, on 127.0.0.1."""

    def __init__(self):
        self.pages = {}  # url -> lastmod
        self.pinged = []
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = outer.sitemap().encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "application/xml")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                request = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
                values = re.findall(r"<value>(?:<string>)?([^<]*)", request)
                outer.pinged.append(values[1] if len(values) > 1 else "")
                body = ('<?xml version="1.0"?><methodResponse><params><param><value><struct>'
                        "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
                        "<member><name>message</name><value>Thanks for the ping.</value></member>"
                        "</struct></value></param></params></methodResponse>").encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/xml")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def page(self, name):
        return f"{self.base}/{name}.html"

    def sitemap(self):
        lines = ['<?xml version="1.0" encoding="UTF-8"?>',
                 '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">']
        for url, lastmod in self.pages.items():
            lines.append(f"  <url><loc>{url}</loc><lastmod>{lastmod}</lastmod></url>")
        lines.append("</urlset>")
        return "\n".join(lines) + "\n"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def now_utc():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def run_day(binary, workspace, site, day):
    arguments = ["--workspace", workspace, "--run", PROJECT, "--service", "1", "--harvest", "--changed-only"]
    site.pinged.clear()
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    done = subprocess.run([binary, *arguments], capture_output=True, text=True, timeout=RUN_TIMEOUT_S, env=env)
    print(f"== {day}: skervan {' '.join(arguments[2:])}")
    for line in done.stdout.splitlines():
        print(f"   {line}")
    for line in done.stderr.splitlines():
        print(f"   (stderr) {line}")
    print(f"   exit code {done.returncode}")
    return done.returncode, list(site.pinged)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "..", "build", "skervan"))
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    site = Site()
    ok = True
    try:
        with tempfile.TemporaryDirectory() as workspace:
            os.makedirs(os.path.join(workspace, "support"))
            os.makedirs(os.path.join(workspace, "projekte", PROJECT))
            with open(os.path.join(workspace, "support", "pings.txt"), "w", newline="") as f:
                f.write(f"{site.base}/RPC2\r\n")
            with open(os.path.join(workspace, "projekte", "projekte.txt"), "w", newline="") as f:
                f.write(f"{PROJECT}\r\n")
            with open(os.path.join(workspace, "projekte", PROJECT, "sitemaps.txt"), "w", newline="") as f:
                f.write(f"{site.base}/sitemap.xml\r\n")

            for name in ("start", "ueber-uns", "blog-1", "blog-2", "kontakt"):
                site.pages[site.page(name)] = "2026-11-30"
            code, sent = run_day(binary, workspace, site, "Monday (first run)")
            ok &= code == 0 and sent == list(site.pages)

            code, sent = run_day(binary, workspace, site, "Tuesday (nothing changed)")
            ok &= code == 0 and sent == []

            changed = now_utc()
            site.pages[site.page("blog-1")] = changed
            site.pages[site.page("blog-2")] = changed
            site.pages[site.page("blog-3")] = changed
            code, sent = run_day(binary, workspace, site, "Wednesday (two pages changed, one new)")
            ok &= code == 0 and sent == [site.page("blog-1"), site.page("blog-2"), site.page("blog-3")]
    finally:
        site.close()
    print("the week went as it should" if ok else "FAILED: a run did not send what it should")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
