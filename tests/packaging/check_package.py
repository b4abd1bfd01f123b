#!/usr/bin/env python3
"""The Debian package, in three steps (CTest runs them as one fixture):

build    cpack makes the package into --out.
files    unpacked with dpkg -x: its fields and files; every file the desktop
         entry, the metainfo and the man page name is where they say, and
         nothing else is in it; the program is hardened and stripped.
lintian  Debian's own checker, all tags shown (--pedantic -I -E): no error
         and no warning.

Exit code 77 (skipped) when the packaging tools, or lintian, are missing.
"""

import argparse
import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

CPACK_TIMEOUT_S = 150
TOOL_TIMEOUT_S = 30
LINTIAN_TIMEOUT_S = 240
SKIP = 77

PACKAGE_FILE = "skervan_0.2_amd64.deb"
MAINTAINER = "Korvantis Skervan developers <skervan@korvantis.org>"

EXPECTED_FILES = [
    "usr/bin/skervan",
    "usr/lib/systemd/user/skervan-run@.service",
    "usr/lib/systemd/user/skervan-run@.timer",
    "usr/share/applications/org.korvantis.skervan.desktop",
    "usr/share/doc/skervan/changelog.gz",
    "usr/share/doc/skervan/copyright",
    "usr/share/icons/hicolor/128x128/apps/skervan.png",
    "usr/share/icons/hicolor/16x16/apps/skervan.png",
    "usr/share/icons/hicolor/22x22/apps/skervan.png",
    "usr/share/icons/hicolor/24x24/apps/skervan.png",
    "usr/share/icons/hicolor/256x256/apps/skervan.png",
    "usr/share/icons/hicolor/32x32/apps/skervan.png",
    "usr/share/icons/hicolor/48x48/apps/skervan.png",
    "usr/share/icons/hicolor/64x64/apps/skervan.png",
    "usr/share/icons/hicolor/scalable/apps/skervan.svg",
    "usr/share/man/man1/skervan.1.gz",
    "usr/share/metainfo/org.korvantis.skervan.metainfo.xml",
]


class Failed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failed(message)


def run(command, timeout=TOOL_TIMEOUT_S, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          timeout=timeout, **kwargs).stdout


def build_package(build, out):
    shutil.rmtree(out, ignore_errors=True)
    run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB",
         "-B", out], timeout=CPACK_TIMEOUT_S)
    packages = glob.glob(os.path.join(out, "*.deb"))
    expect([os.path.basename(p) for p in packages] == [PACKAGE_FILE], f"cpack made {packages}")


def check_fields(package):
    fields = run(["dpkg-deb", "--field", package])
    expect(re.search(r"^Package: skervan$", fields, re.M), fields)
    expect(re.search(r"^Version: 0\.2$", fields, re.M), fields)
    expect(re.search(r"^Architecture: amd64$", fields, re.M), fields)
    expect(re.search(rf"^Maintainer: {re.escape(MAINTAINER)}$", fields, re.M), fields)
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    expect(depends, f"no Depends:\n{fields}")
    names = {d.strip().split(" ")[0] for d in depends.group(1).split(",")}
    # From dpkg-shlibdeps, plus the platform plugins Qt loads at run time.
    for name in ("libc6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                 "qt6-qpa-plugins"):
        expect(name in names, f"Depends lacks {name}: {depends.group(1)}")


def files_below(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def desktop_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                keys[key] = value
    return keys


def gunzipped(path):
    """The text of a file made by gzip -9n: no name and no time in its header
    (RFC 1952: FLG bit 3 is FNAME, MTIME is bytes 4-7), so builds agree."""
    with open(path, "rb") as f:
        head = f.read(10)
    expect(head[:3] == b"\x1f\x8b\x08", f"{path} is no gzip file")
    expect(not head[3] & 0x08 and head[4:8] == b"\0\0\0\0", f"{path} keeps a name or a time")
    expect(head[8] == 2, f"{path} is not compressed with -9")
    with gzip.open(path, "rt", encoding="utf-8") as f:
        return f.read()


def check_program(program):
    """Built with Debian's hardening flags, stripped as Debian strips."""
    sections = run(["readelf", "--wide", "--section-headers", program])
    expect(".comment" not in sections and not re.search(r"\s\.note\s", sections),
           "the program keeps .comment or .note")
    expect(".symtab" not in sections, "the program is not stripped")
    header = run(["readelf", "--file-header", program])
    expect(re.search(r"Type:\s+DYN", header), "the program is no position-independent executable")
    dynamic = run(["readelf", "--wide", "--dynamic", program])
    expect(re.search(r"\(FLAGS_1\).*\bNOW\b", dynamic) or re.search(r"\(BIND_NOW\)", dynamic),
           "the program is not linked with -z now")
    # _FORTIFY_SOURCE leaves no mark of its own where every call it could
    # guard is already proven safe at compile time (as here).
    symbols = run(["readelf", "--wide", "--dyn-syms", program])
    expect("__stack_chk_fail" in symbols, "the program has no stack protector")
    programs = run(["readelf", "--wide", "--program-headers", program])
    expect("GNU_RELRO" in programs, "the program has no read-only relocations")


def check_files(root):
    found = files_below(root)
    expect(found == EXPECTED_FILES, "files in the package:\n  " + "\n  ".join(found))
    usr = os.path.join(root, "usr")

    entry = desktop_keys(os.path.join(usr, "share/applications/org.korvantis.skervan.desktop"))
    expect(entry.get("Exec") == "skervan", f"Exec={entry.get('Exec')}")
    expect(entry.get("TryExec") == "skervan", f"TryExec={entry.get('TryExec')}")
    expect(os.access(os.path.join(usr, "bin", entry["Exec"]), os.X_OK), "Exec is not in bin")
    # Qt's window class for X is the application name.
    expect(entry.get("StartupWMClass") == "skervan", f"StartupWMClass={entry.get('StartupWMClass')}")
    expect(entry.get("SingleMainWindow") == "true", f"SingleMainWindow={entry.get('SingleMainWindow')}")
    expect(entry.get("Categories") == "Network;Qt;", f"Categories={entry.get('Categories')}")
    icon = entry.get("Icon")
    expect(icon == "skervan", f"Icon={icon}")
    expect(os.path.isfile(os.path.join(usr, f"share/icons/hicolor/scalable/apps/{icon}.svg")),
           "no scalable icon")
    expect(os.path.isfile(os.path.join(usr, f"share/icons/hicolor/48x48/apps/{icon}.png")),
           "no 48x48 icon")

    with open(os.path.join(usr, "share/metainfo/org.korvantis.skervan.metainfo.xml"),
              encoding="utf-8") as f:
        metainfo = f.read()
    launchable = re.search(r'<launchable type="desktop-id">([^<]+)</launchable>', metainfo)
    expect(launchable and launchable.group(1) == "org.korvantis.skervan.desktop"
           and os.path.isfile(os.path.join(usr, "share/applications", launchable.group(1))),
           "the metainfo's desktop id is not the installed desktop entry")
    binary = re.search(r"<binary>([^<]+)</binary>", metainfo)
    expect(binary and os.path.isfile(os.path.join(usr, "bin", binary.group(1))),
           "the metainfo's binary is not installed")
    expect("<project_license>MIT</project_license>" in metainfo, "metainfo names no MIT licence")
    releases = re.findall(r'<release version="([^"]+)" date="([^"]+)"', metainfo)
    expect(releases[:1] == [("0.2", "2026-12-18")], f"metainfo releases {releases}")

    title = gunzipped(os.path.join(usr, "share/man/man1/skervan.1.gz")).splitlines()[0]
    expect(title == '.TH SKERVAN 1 "2026-12-18" "skervan 0.2" "User Commands"',
           f"man page title {title!r}")

    changelog = gunzipped(os.path.join(usr, "share/doc/skervan/changelog.gz")).splitlines()
    expect(changelog[0] == "skervan (0.2) unstable; urgency=medium", f"changelog {changelog[0]!r}")
    signature = [line for line in changelog if line.startswith(" -- ")]
    expect(signature[:1] == [f" -- {MAINTAINER}  Fri, 18 Dec 2026 00:00:00 +0000"],
           f"changelog signature {signature[:1]}")

    with open(os.path.join(usr, "share/doc/skervan/copyright"), encoding="utf-8") as f:
        licence = f.read()
    expect(licence.startswith("MIT License"), "copyright is not the MIT licence")

    # The timer's service runs the installed program on the instance's project.
    with open(os.path.join(usr, "lib/systemd/user/skervan-run@.service"), encoding="utf-8") as f:
        exec_start = re.findall(r"^ExecStart=(.*)$", f.read(), re.M)
    expect(exec_start == ['/usr/bin/skervan --run "%I" --harvest'], f"the service's ExecStart {exec_start}")

    program = os.path.join(usr, "bin/skervan")
    check_program(program)
    version = run([program, "--version"])
    expect(version == "skervan 0.2\n", f"--version of the packaged program: {version!r}")


def lintian(package):
    """Every tag lintian gives, shown; an error or a warning fails."""
    done = subprocess.run(["lintian", "--pedantic", "--display-info", "--display-experimental",
                           "--no-tag-display-limit", package],
                          capture_output=True, text=True, timeout=LINTIAN_TIMEOUT_S)
    tags = [line for line in done.stdout.splitlines() if re.match(r"[EWIPXO]: ", line)]
    for line in tags:
        print(f"[package] lintian: {line}", flush=True)
    bad = [line for line in tags if line[0] in "EW"]
    expect(not bad, f"lintian: {len(bad)} errors and warnings")
    expect(done.returncode == 0, f"lintian ended with {done.returncode}:\n{done.stdout}{done.stderr}")
    print(f"[package] lintian: {len(tags)} tags, no error or warning", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("step", choices=["build", "files", "lintian"])
    parser.add_argument("--build", required=True, help="the configured build folder")
    parser.add_argument("--out", required=True, help="where the package is made")
    args = parser.parse_args()
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", *(["lintian"] if args.step == "lintian" else [])):
        if shutil.which(tool) is None:
            print(f"[package] skipped: {tool} is missing", flush=True)
            return SKIP
    package = os.path.join(args.out, PACKAGE_FILE)
    try:
        if args.step == "build":
            build_package(args.build, args.out)
        elif args.step == "files":
            check_fields(package)
            with tempfile.TemporaryDirectory() as scratch:
                run(["dpkg", "-x", package, scratch])
                check_files(scratch)
        else:
            lintian(package)
    except subprocess.CalledProcessError as e:
        print(f"[package] FAILED: {e.cmd} said:\n{e.stdout}{e.stderr}", flush=True)
        return 1
    except (Failed, OSError, subprocess.TimeoutExpired) as e:
        print(f"[package] FAILED: {e}", flush=True)
        return 1
    print(f"[package] {args.step}: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
