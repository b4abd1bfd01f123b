#!/usr/bin/env python3
"""`make install` and `make uninstall` (scripts/install.sh) on scratch
prefixes: the install takes what the build holds and builds nothing, and the
uninstall leaves the prefix as it was before, the folders the install made
included, while what others put there stays.
"""

import argparse
import os
import subprocess
import sys
import tempfile

INSTALL_TIMEOUT_S = 60

SOME_INSTALLED = [
    "bin/skervan",
    "share/applications/org.korvantis.skervan.desktop",
    "share/icons/hicolor/22x22/apps/skervan.png",
    "share/man/man1/skervan.1.gz",
    "share/doc/skervan/changelog.gz",
    "lib/systemd/user/skervan-run@.service",
    "lib/systemd/user/skervan-run@.timer",
]


class Failed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failed(message)


def entries(root):
    """Every folder and file below root, relative, folders with "/"."""
    if not os.path.isdir(root):
        return None
    found = []
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        found += [os.path.normpath(os.path.join(rel, d)) + "/" for d in dirs]
        found += [os.path.normpath(os.path.join(rel, f)) for f in files]
    return sorted(found)


def make(root, paths):
    for path in paths:
        full = os.path.join(root, path)
        if path.endswith("/"):
            os.makedirs(full, exist_ok=True)
        else:
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write("someone else's\n")


class Installer:
    def __init__(self, script, build, record):
        self.script, self.build, self.record = script, build, record

    def __call__(self, *args, build=None):
        env = dict(os.environ, RECORD=self.record)
        return subprocess.run([self.script, args[0], build or self.build, *args[1:]], env=env,
                              capture_output=True, text=True, timeout=INSTALL_TIMEOUT_S)

    def ok(self, *args):
        done = self(*args)
        expect(done.returncode == 0, f"{' '.join(args)} ended with {done.returncode}:\n"
                                     f"{done.stdout}{done.stderr}")


def roundtrip(run, scratch, before, installs=1, added_after=()):
    """Installs into scratch/prefix holding `before`, uninstalls, and gives
    what is left there."""
    prefix = os.path.join(scratch, "prefix")
    if before is not None:
        make(prefix, before)
    for _ in range(installs):
        run.ok("install", prefix)
    below = entries(prefix)
    for path in SOME_INSTALLED:
        expect(path in below, f"{path} is not installed:\n  " + "\n  ".join(below))
    # The timer's service runs the program of this prefix.
    with open(os.path.join(prefix, "lib/systemd/user/skervan-run@.service"), encoding="utf-8") as f:
        exec_start = [line for line in f.read().splitlines() if line.startswith("ExecStart=")]
    expected = f'ExecStart={prefix}/bin/skervan --run "%I" --harvest'
    expect(exec_start == [expected], f"the service's {exec_start}, not {expected}")
    make(prefix, added_after)
    run.ok("uninstall")
    return entries(prefix)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True, help="a build folder that `make` built")
    args = parser.parse_args()
    script = os.path.join(args.source, "scripts/install.sh")

    cases = [
        # name, the prefix before the install (None: missing), installs,
        # added meanwhile, left after the uninstall (None: nothing)
        ("folders that were there stay, even empty ones",
         ["bin/other", "share/man/man1/"], 1, [],
         ["bin/", "bin/other", "share/", "share/man/", "share/man/man1/"]),
        ("a second install keeps the folders the first made",
         ["bin/"], 2, [], ["bin/"]),
        ("a prefix the install made goes as a whole",
         None, 1, [], None),
        ("a file of someone else's keeps its folder",
         [], 1, ["share/applications/other.desktop"],
         ["share/", "share/applications/", "share/applications/other.desktop"]),
    ]
    failures = 0
    for name, before, installs, added, left in cases:
        with tempfile.TemporaryDirectory() as scratch:
            run = Installer(script, args.build, os.path.join(scratch, "record"))
            try:
                seen = roundtrip(run, scratch, before, installs, added)
                expect(seen == left, f"left after the uninstall: {seen}, not {left}")
                print(f"[install] PASS {name}", flush=True)
            except (Failed, OSError, subprocess.TimeoutExpired) as e:
                print(f"[install] FAIL {name}: {e}", flush=True)
                failures += 1

    # Nothing built: nothing installed, and the way out named.
    with tempfile.TemporaryDirectory() as scratch:
        empty = os.path.join(scratch, "build")
        os.mkdir(empty)
        run = Installer(script, args.build, os.path.join(scratch, "record"))
        prefix = os.path.join(scratch, "prefix")
        done = run("install", prefix, build=empty)
        checks = [
            ("an unbuilt folder is refused", done.returncode == 1 and "run `make` first" in done.stderr
             and not os.path.exists(prefix), done.stderr),
            ("a relative prefix is refused", run("install", "relative/prefix").returncode == 2, ""),
            ("nothing to uninstall", run("uninstall").returncode == 1, ""),
        ]
        for name, passed, said in checks:
            print(f"[install] {'PASS' if passed else 'FAIL'} {name} {said.strip()}", flush=True)
            failures += not passed
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
