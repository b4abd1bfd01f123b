#!/usr/bin/env python3
"""Makes docs/screenshot.png: the window after a harvest of a 12-page sitemap.

Runs a copy of the built program in a fresh workspace under a private Xvfb
(1280x1024), harvests a sitemap file lying in that workspace through
"... aus Datei" › "Crawle", selects the first ping service and takes the
program window, with its title drawn above it.

    python3 scripts/screenshot.py [--binary build/skervan] [--output docs/screenshot.png]
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from xsession import APP_TITLE, StepFailed, XSession, sitemap_document, step  # noqa: E402

HARVEST_TIMEOUT_S = 15
CONVERT_TIMEOUT_S = 30
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TITLE_BAR = "#3c4a5c"
SITEMAP_FILE = "sitemap.xml"
PAGES = ["", "ueber-uns.html", "kontakt.html", "impressum.html", "blog/",
         "blog/erster-beitrag.html", "blog/zweiter-beitrag.html", "blog/dritter-beitrag.html",
         "produkte/", "produkte/leichtbau.html", "produkte/zubehoer.html", "archiv/2024.html"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "skervan"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "screenshot.png"))
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        print(f"[screenshot] FAILED: no program at {args.binary} (build it first)", flush=True)
        return 1
    urls = [f"http://www.example.org/{p}" for p in PAGES]
    try:
        with XSession(args.binary, screen="1280x1024x24") as s:
            s.write_file(SITEMAP_FILE, sitemap_document(urls))
            s.start_xvfb()
            s.start_app()
            s.focus()
            step("Tab to the sitemap file field, type its name, Shift+Tab to its Crawle")
            s.key(*["Tab"] * 5)
            s.type(SITEMAP_FILE)
            s.key("shift+Tab", "space")
            s.wait_title(f"{APP_TITLE} {len(urls)} Links gefunden", HARVEST_TIMEOUT_S)
            step("select the first ping service")
            s.key("Tab", "Tab", "Down", "Home")
            shot = s.capture(os.path.join(s.root, "window.png"), window=s.wid)
            os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
            # Without a window manager the window has no frame: draw a plain
            # title bar carrying the window's real title above it.
            s.run_tool("convert", shot, "-background", TITLE_BAR, "-gravity", "north",
                       "-splice", "0x26", "-font", FONT, "-pointsize", "13", "-fill", "white",
                       "-gravity", "northwest", "-annotate", "+8+5", s.title(),
                       "-bordercolor", TITLE_BAR, "-border", "1", "-strip",
                       "-define", "png:exclude-chunks=date,time", args.output,
                       timeout=CONVERT_TIMEOUT_S)
            step(f"wrote {args.output}")
    except StepFailed as e:
        print(f"[screenshot] FAILED: {e}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
