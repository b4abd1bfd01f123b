#!/usr/bin/env python3
"""Makes docs/screenshot-run.png: the window after a run of three pages
against a local ping service that refuses the second one, its log showing
the refusal.

Runs a copy of the built program in a fresh workspace under a private Xvfb
(1280x1024), the same run as the end-to-end test's refusal step, and takes
the program window with its title drawn above it.

    python3 scripts/screenshot_run.py [--binary build/skervan] [--output docs/screenshot-run.png]
"""

import argparse
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from xsession import StepFailed, XSession, step  # noqa: E402
from e2e_skervan import REFUSAL_PAGES, RefusingPingServer, start_refusal_run  # noqa: E402

CONVERT_TIMEOUT_S = 30
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TITLE_BAR = "#3c4a5c"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "skervan"))
    parser.add_argument("--output", default=os.path.join(ROOT, "docs", "screenshot-run.png"))
    args = parser.parse_args()
    if not os.access(args.binary, os.X_OK):
        print(f"[screenshot] FAILED: no program at {args.binary} (build it first)", flush=True)
        return 1
    pings = RefusingPingServer([REFUSAL_PAGES[1]])
    try:
        with XSession(args.binary, screen="1280x1024x24") as s:
            start_refusal_run(s, pings)
            step("Tab to the log; move up until the refusal line shows at its top")
            s.key("Tab")
            lines = s.copy_focused_text().replace("\r\n", "\n").rstrip("\n").split("\n")
            refusal = next(i for i, line in enumerate(lines) if line.startswith("Abgelehnt bei "))
            s.key("ctrl+End", *["Up"] * (len(lines) - refusal + 1))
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
    finally:
        pings.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
