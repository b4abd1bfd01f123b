#!/usr/bin/env python3
"""Builds the Debian package into a scratch folder, unpacks it with dpkg -x
and checks its fields and files: every file the desktop entry, the metainfo
and the man page name is where they say, and nothing else is in it.

Exit code 77 (skipped) when the packaging tools are missing.
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

CPACK_TIMEOUT_S = 150
TOOL_TIMEOUT_S = 30
SKIP = 77

EXPECTED_FILES = [
    "usr/bin/skervan",
    "usr/share/applications/skervan.desktop",
    "usr/share/doc/skervan/copyright",
    "usr/share/icons/hicolor/128x128/apps/skervan.png",
    "usr/share/icons/hicolor/16x16/apps/skervan.png",
    "usr/share/icons/hicolor/24x24/apps/skervan.png",
    "usr/share/icons/hicolor/256x256/apps/skervan.png",
    "usr/share/icons/hicolor/32x32/apps/skervan.png",
    "usr/share/icons/hicolor/48x48/apps/skervan.png",
    "usr/share/icons/hicolor/64x64/apps/skervan.png",
    "usr/share/icons/hicolor/scalable/apps/skervan.svg",
    "usr/share/man/man1/skervan.1",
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


def build_package(build, scratch):
    run(["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", "DEB",
         "-B", scratch], timeout=CPACK_TIMEOUT_S)
    packages = glob.glob(os.path.join(scratch, "*.deb"))
    expect([os.path.basename(p) for p in packages] == ["skervan_0.2_amd64.deb"],
           f"cpack made {packages}")
    return packages[0]


def check_fields(package):
    fields = run(["dpkg-deb", "--field", package])
    expect(re.search(r"^Package: skervan$", fields, re.M), fields)
    expect(re.search(r"^Version: 0\.2$", fields, re.M), fields)
    expect(re.search(r"^Architecture: amd64$", fields, re.M), fields)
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


def check_files(root):
    found = files_below(root)
    expect(found == EXPECTED_FILES, "files in the package:\n  " + "\n  ".join(found))
    usr = os.path.join(root, "usr")

    entry = desktop_keys(os.path.join(usr, "share/applications/skervan.desktop"))
    expect(entry.get("Exec") == "skervan", f"Exec={entry.get('Exec')}")
    expect(os.access(os.path.join(usr, "bin", entry["Exec"]), os.X_OK), "Exec is not in bin")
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
    expect(launchable and os.path.isfile(os.path.join(usr, "share/applications",
                                                      launchable.group(1))),
           "the metainfo's desktop id is not installed")
    binary = re.search(r"<binary>([^<]+)</binary>", metainfo)
    expect(binary and os.path.isfile(os.path.join(usr, "bin", binary.group(1))),
           "the metainfo's binary is not installed")
    expect("<project_license>MIT</project_license>" in metainfo, "metainfo names no MIT licence")

    with open(os.path.join(usr, "share/man/man1/skervan.1"), encoding="utf-8") as f:
        title = f.readline()
    expect(title.startswith('.TH SKERVAN 1 '), f"man page title {title!r}")

    with open(os.path.join(usr, "share/doc/skervan/copyright"), encoding="utf-8") as f:
        licence = f.read()
    expect(licence.startswith("MIT License"), "copyright is not the MIT licence")

    version = run([os.path.join(usr, "bin/skervan"), "--version"])
    expect(version == "skervan 0.2\n", f"--version of the packaged program: {version!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the configured build folder")
    args = parser.parse_args()
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps"):
        if shutil.which(tool) is None:
            print(f"[package] skipped: {tool} is missing (Debian package dpkg-dev)", flush=True)
            return SKIP
    with tempfile.TemporaryDirectory() as scratch:
        try:
            package = build_package(args.build, os.path.join(scratch, "out"))
            check_fields(package)
            root = os.path.join(scratch, "root")
            run(["dpkg", "-x", package, root])
            check_files(root)
        except subprocess.CalledProcessError as e:
            print(f"[package] FAILED: {e.cmd} said:\n{e.stdout}{e.stderr}", flush=True)
            return 1
        except (Failed, OSError, subprocess.TimeoutExpired) as e:
            print(f"[package] FAILED: {e}", flush=True)
            return 1
    print("[package] passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
