#!/usr/bin/env python3
"""Every program that the build, the tests, the checks and the package call
comes from a Debian package that the Makefile installs: a package of one of
its *PACKAGES lists, a package those pull in through their Depends (apt
installs them with the list), or an essential package (a minimal Debian 12
has those and nothing else).

The programs are found in what calls them: the commands of the configured
build (build.ninja, AutoMoc's tools, the CMake cache), the tests' commands
(CTestTestfile.cmake), the words of the Makefile and the shell scripts, the
strings of the Python scripts, the QProcess starts of the C++ tests and the
find_program names of the CMake files. What the tools run themselves, out of
sight of any scan, is listed below.

Exit 1 names each program whose package is missing from the lists; a program
that `make test` needs and that is not installed at all fails as well.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

TOOL_TIMEOUT_S = 30

# Where Debian puts programs; a program elsewhere on PATH (a user's own
# Python, say) is not what a fresh machine runs.
DEBIAN_PROGRAM_FOLDERS = ("/usr/bin", "/bin", "/usr/sbin", "/sbin")

# Programs called by other programs, which no scan of this tree sees. Each
# must be installed after `make deps`.
CALLED_BY_TOOLS = {
    "file": "cpack's Debian generator, before dpkg-shlibdeps",
    "dpkg-shlibdeps": "cpack (CPACK_DEBIAN_PACKAGE_SHLIBDEPS)",
    "objdump": "dpkg-shlibdeps",
    "strip": "cpack (CPACK_STRIP_FILES)",
    "as": "g++",
    "ld": "g++",
    "Xvfb": "xvfb-run",
    "xauth": "xvfb-run",
}

# The programs `make test` and `make package` call: a fresh machine must have
# each of them once `make deps` ran.
NEEDED = {
    "cmake", "ninja", "c++", "g++", "cpack", "ctest", "dpkg-deb", "dpkg-shlibdeps", "file",
    "python3", "openssl", "xvfb-run", "Xvfb", "xdotool", "import", "xclip", "appstreamcli",
    "desktop-file-validate",
}

# Called only by the checking targets (lint, fuzz, format-check, the package
# check, icons), which install their own lists first: checked when present.
CHECK_ONLY = {
    "clang", "clang++", "clang-tidy", "clang-format", "cppcheck", "lintian", "git",
    "rsvg-convert", "systemd-analyze",
}

# Words that name a program but are no call this project makes a fresh
# machine satisfy, with the reason.
NOT_INSTALLED = {
    "sudo": "asked for only by a user who is not root, who must have it to install anything",
    "make": "runs the Makefile itself: whoever types `make` has it",
    "apt-get": "installs the lists themselves: every Debian has apt",
}

WORD = re.compile(r"[A-Za-z][A-Za-z0-9+._-]*")


def run(command):
    return subprocess.run(command, capture_output=True, text=True, timeout=TOOL_TIMEOUT_S)


# ---- the Makefile's lists -------------------------------------------------

def makefile_package_lists(makefile):
    """The words of every VAR = ... whose name ends in PACKAGES."""
    text = re.sub(r"\\\n", " ", open(makefile, encoding="utf-8").read())
    packages = set()
    for match in re.finditer(r"^([A-Z_]*PACKAGES)\s*[:?+]?=(.*)$", text, re.M):
        packages.update(match.group(2).split())
    return packages


# ---- scans ----------------------------------------------------------------

def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] if not line.startswith("#!") else ""
                     for line in text.splitlines())


def calls(names):
    # A word in capitals is a variable or an HTTP method ("GET" is also a
    # program of libwww-perl), never a program of ours.
    return {n for n in names if not n.isupper()}


def words(text):
    # Tokens of a shell line; "-DCMAKE_CXX_COMPILER=clang++" gives clang++.
    return calls(WORD.findall(text.replace("=", " ")))


def scan_shell(path):
    return words(strip_comments(open(path, encoding="utf-8").read()))


def scan_python(path):
    text = open(path, encoding="utf-8").read()
    return calls(re.findall(r"[\"']([A-Za-z][A-Za-z0-9+._-]*)[\"']", text))


def scan_cpp(path):
    text = open(path, encoding="utf-8").read()
    found = set()
    for match in re.finditer(
            r"\b(?:start|startDetached|execute)\(\s*(?:u|QStringLiteral\()?\"([^\"]+)\"", text):
        found.add(match.group(1))
    return found


def scan_cmake(path):
    text = strip_comments(open(path, encoding="utf-8").read())
    found = set()
    for match in re.finditer(r"find_program\(\s*\w+\s+(?:NAMES\s+)?([^)]*)\)", text):
        found.update(w for w in match.group(1).split() if WORD.fullmatch(w) and not w.isupper())
    found.update(re.findall(r"\bCOMMAND\s+([A-Za-z][A-Za-z0-9+._-]*)", text))
    return found


def scan_build(build):
    """Absolute program paths the configured build and its tests run."""
    found = set()
    for name in ("build.ninja", "CMakeFiles/rules.ninja"):
        path = os.path.join(build, name)
        if not os.path.isfile(path):
            continue
        for line in open(path, encoding="utf-8"):
            command = re.match(r"\s*command = (.*)", line)
            if command:
                for part in re.split(r"&&|\|\|", command.group(1)):
                    first = part.split()
                    if first and first[0].startswith("/"):
                        found.add(first[0])
    for info in glob.glob(os.path.join(build, "**", "AutogenInfo.json"), recursive=True):
        with open(info, encoding="utf-8") as f:
            for key, value in json.load(f).items():
                if key.endswith("_EXECUTABLE") and value:
                    found.add(value)
    for line in open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8"):
        entry = re.match(r"([^#/][^:]*):FILEPATH=(/.+)$", line.strip())
        if entry and os.path.isfile(entry.group(2)) and os.access(entry.group(2), os.X_OK):
            found.add(entry.group(2))
    for testfile in glob.glob(os.path.join(build, "**", "CTestTestfile.cmake"), recursive=True):
        for line in open(testfile, encoding="utf-8"):
            test = re.match(r'add_test\(\S+ "([^"]+)"', line)
            if test:
                found.add(test.group(1))
    build_root = os.path.realpath(build) + os.sep
    return {p for p in found if not os.path.realpath(p).startswith(build_root)}


def scan_tree(source, build):
    """Program name or path -> the files it was found in."""
    found = {}

    def add(names, where):
        for name in names:
            found.setdefault(name, set()).add(where)

    def tracked(*patterns):
        done = run(["git", "-C", source, "ls-files", "--cached", "--others", "--exclude-standard",
                    *patterns])
        if done.returncode == 0:
            return [f for f in done.stdout.splitlines() if os.path.isfile(os.path.join(source, f))]
        # Not a git checkout (an unpacked tarball): the files as they lie.
        return [os.path.relpath(p, source) for pattern in patterns
                for p in glob.glob(os.path.join(source, pattern), recursive=True)]

    for rel in ["Makefile", ".ci/run", *tracked("*.sh")]:
        if os.path.isfile(os.path.join(source, rel)):
            add(scan_shell(os.path.join(source, rel)), rel)
    for rel in tracked("*.py"):
        # This file's strings name the programs it knows about, not calls.
        if os.path.realpath(os.path.join(source, rel)) == os.path.realpath(__file__):
            continue
        add(scan_python(os.path.join(source, rel)), rel)
    for rel in tracked("tests/*.cpp", "bench/*.cpp", "fuzz/*.cpp", "src/*.cpp"):
        add(scan_cpp(os.path.join(source, rel)), rel)
    for rel in tracked("CMakeLists.txt", "*/CMakeLists.txt", "*.cmake"):
        add(scan_cmake(os.path.join(source, rel)), rel)
    add(scan_build(build), "the configured build")
    for name, caller in CALLED_BY_TOOLS.items():
        add([name], caller)
    add(NEEDED, "make test / make package")
    add(CHECK_ONLY, "the checking targets")
    return found


# ---- Debian's view ----------------------------------------------------------

def twins(path):
    """The path, its target, and each with /usr/bin <-> /bin (merged /usr:
    dpkg knows an essential program as /bin/x, a newer one as /usr/bin/x)."""
    out = []
    for p in (path, os.path.realpath(path)):
        out.append(p)
        for a, b in (("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/")):
            if p.startswith(a):
                out.append(b + p[len(a):])
            elif p.startswith(b):
                out.append(a + p[len(b):])
    return list(dict.fromkeys(out))


def program_paths(name):
    """The Debian places where a program name is installed here."""
    if name.startswith("/"):
        return [name] if os.path.lexists(name) else []
    return [os.path.join(d, name) for d in DEBIAN_PROGRAM_FOLDERS
            if os.path.lexists(os.path.join(d, name)) and os.access(os.path.join(d, name), os.X_OK)]


def owners(paths):
    """path -> the package that holds it (dpkg -S), for every path it knows."""
    if not paths:
        return {}
    done = run(["dpkg", "-S", *paths])
    held = {}
    for line in done.stdout.splitlines():
        match = re.match(r"([^:]+(?::[a-z0-9]+)?(?:, [^:]+)*): (/.*)$", line)
        if match:
            first = match.group(1).split(", ")[0]
            held[match.group(2)] = first.split(":")[0]
    return held


def installed_packages():
    """name -> (essential, [first installed alternative of each dependency])."""
    done = run(["dpkg-query", "-W", "-f",
                "${Package}\t${Essential}\t${db:Status-Abbrev}\t${Pre-Depends}\t${Depends}\n"])
    rows = {}
    for line in done.stdout.splitlines():
        name, essential, status, pre, depends = (line.split("\t") + [""] * 5)[:5]
        if status.startswith("ii"):
            rows[name] = (essential == "yes", f"{pre}, {depends}")
    packages = {}
    for name, (essential, relations) in rows.items():
        needs = []
        for clause in relations.split(","):
            alternatives = [re.sub(r"[\s(:].*", "", a.strip()) for a in clause.split("|")]
            chosen = next((a for a in alternatives if a in rows), None)
            if chosen:
                needs.append(chosen)
        packages[name] = (essential, needs)
    return packages


def installed_by(listed, packages):
    """The listed packages and all that their Depends pull in."""
    seen = set()
    todo = [p for p in listed if p in packages]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        todo.extend(packages[name][1])
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the checkout")
    parser.add_argument("--build", required=True, help="the configured build folder")
    args = parser.parse_args()

    listed = makefile_package_lists(os.path.join(args.source, "Makefile"))
    packages = installed_packages()
    brought = installed_by(listed, packages)
    found = scan_tree(args.source, args.build)

    paths = {name: program_paths(name) for name in found}
    held = owners(sorted({t for ps in paths.values() for p in ps for t in twins(p)}))

    failures = []
    for name in sorted(found, key=str.lower):
        where = ", ".join(sorted(found[name]))
        if name in NOT_INSTALLED:
            continue
        if not paths[name]:
            if name in NEEDED or name in CALLED_BY_TOOLS:
                failures.append(f"{name} (called by {where}) is not installed: "
                                "its package is missing from the Makefile's lists")
            continue
        package = next((held[t] for p in paths[name] for t in twins(p) if t in held), None)
        if package is None:
            # A word of a script that only looks like a program is no call;
            # a path the build runs, or a program that must be there, is.
            if name.startswith("/") or name in NEEDED or name in CALLED_BY_TOOLS:
                failures.append(f"{name} (called by {where}) comes from no Debian package")
            continue
        essential = packages.get(package, (False, []))[0]
        unversioned = re.sub(r"-[0-9].*$", "", package)
        if essential or package in listed or unversioned in listed or package in brought:
            how = ("essential" if essential else "listed" if package in listed or unversioned in listed
                   else "pulled in by a listed package")
            print(f"[tools] {name}: {package} ({how})")
            continue
        failures.append(f"{name} (called by {where}) comes from the package {package}, "
                        "which the Makefile's lists do not install")

    for failure in failures:
        print(f"[tools] FAILED: {failure}", flush=True)
    if failures:
        return 1
    print("[tools] passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
