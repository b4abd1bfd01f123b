#!/usr/bin/env python3
"""The desktop entry and the AppStream metainfo as the desktops and the
software centres read them: their validators find nothing.

--desktop FILE   desktop-file-validate; any line it prints fails, but one:
                 Debian 12's validator (0.26) knows the Desktop Entry
                 specification up to 1.4 and calls SingleMainWindow (from
                 1.5, read by the desktops and by lintian) an unknown key.
--metainfo FILE  appstreamcli validate --pedantic; any issue fails, the
                 pedantic hints included.
--units DIR      systemd-analyze verify of the user units skervan-run@.service
                 (from its .in, with --program as the command it runs, which
                 the verification needs to exist) and skervan-run@.timer, as
                 instances for a plain and an escaped project name, in a user
                 manager's view; anything it prints fails (it reports unknown
                 keys and unreadable values without failing).

Exit code 77 (skipped) when the validator is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL_TIMEOUT_S = 60
SKIP = 77

# The one message of a validator older than version 1.5 of the format.
SINGLE_MAIN_WINDOW = re.compile(
    r': error: file contains key "SingleMainWindow" in group "Desktop Entry", '
    r'but keys extending the format should start with "X-"$')


def validate_desktop(path):
    known = subprocess.run(["desktop-file-validate", "--help"], capture_output=True, text=True,
                           timeout=TOOL_TIMEOUT_S).stdout
    version = re.search(r"specification (\d+)\.(\d+)", known)
    old = version is not None and (int(version.group(1)), int(version.group(2))) < (1, 5)
    done = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True,
                          timeout=TOOL_TIMEOUT_S)
    lines = (done.stdout + done.stderr).splitlines()
    findings = [line for line in lines if not (old and SINGLE_MAIN_WINDOW.search(line))]
    if done.returncode != 0 and not (old and lines and not findings):
        findings.append(f"desktop-file-validate ended with {done.returncode}")
    return findings


def validate_metainfo(path):
    done = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", path],
                          capture_output=True, text=True, timeout=TOOL_TIMEOUT_S)
    lines = (done.stdout + done.stderr).splitlines()
    findings = [line for line in lines if re.match(r"[EWIP]: ", line)]
    if done.returncode != 0 and not findings:
        findings.append(f"appstreamcli ended with {done.returncode}:\n" + "\n".join(lines))
    return findings


# A plain project name and one with a blank, as systemd-escape writes it.
UNIT_INSTANCES = ["Beispiel", "Mein\\x20Blog"]


def validate_units(folder, program):
    with open(os.path.join(folder, "skervan-run@.service.in"), encoding="utf-8") as f:
        service = f.read().replace("@SKERVAN_PROGRAM@", os.path.abspath(program))
    with open(os.path.join(folder, "skervan-run@.timer"), encoding="utf-8") as f:
        timer = f.read()
    with tempfile.TemporaryDirectory() as scratch:
        units = []
        for instance in UNIT_INSTANCES:
            for suffix, text in ((".service", service), (".timer", timer)):
                path = os.path.join(scratch, f"skervan-run@{instance}{suffix}")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                units.append(path)
        runtime = os.path.join(scratch, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        done = subprocess.run(["systemd-analyze", "--user", "--man=no", "verify", *units],
                              capture_output=True, text=True, timeout=TOOL_TIMEOUT_S, env=env)
    findings = (done.stdout + done.stderr).splitlines()
    if done.returncode != 0:
        findings.append(f"systemd-analyze ended with {done.returncode}")
    return findings


def main():
    parser = argparse.ArgumentParser()
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--desktop", help="a desktop entry")
    group.add_argument("--metainfo", help="an AppStream metainfo file")
    group.add_argument("--units", help="the folder of the systemd units")
    parser.add_argument("--program", help="with --units: the program the service runs")
    args = parser.parse_args()
    if args.units:
        tool, check, path = "systemd-analyze", lambda folder: validate_units(folder, args.program), args.units
    elif args.desktop:
        tool, check, path = "desktop-file-validate", validate_desktop, args.desktop
    else:
        tool, check, path = "appstreamcli", validate_metainfo, args.metainfo
    if shutil.which(tool) is None:
        print(f"[validate] skipped: {tool} is missing", flush=True)
        return SKIP
    findings = check(path)
    for finding in findings:
        print(f"[validate] {finding}", flush=True)
    if findings:
        print(f"[validate] FAILED: {tool} on {path}", flush=True)
        return 1
    print(f"[validate] {tool}: {path} is clean", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
