#!/bin/sh
# `make install` and `make uninstall`:
#   scripts/install.sh install BUILD PREFIX    installs what `make` built in BUILD
#   scripts/install.sh uninstall BUILD         removes it, and the folders it made
# Nothing is built here, so `sudo make install` leaves no file of root's in
# the build folder. What was installed is kept in RECORD (default BUILD):
# installed_files.txt and installed_folders.txt (the folders the install made,
# removed again when empty).
set -eu

action=${1:-}
BUILD=${2:-build}
RECORD=${RECORD:-$BUILD}
files=$RECORD/installed_files.txt
folders=$RECORD/installed_folders.txt

# Root's records in the user's build folder belong to the build folder's owner.
give_back() {
    [ "$(id -u)" = 0 ] && chown --reference="$BUILD" "$@" 2>/dev/null || true
}

case $action in
install)
    PREFIX=${3:?install needs PREFIX}
    case $PREFIX in
    /*) ;;
    *) echo "install: PREFIX must be an absolute path, not $PREFIX" >&2; exit 2 ;;
    esac
    if [ ! -x "$BUILD/skervan" ] || [ ! -f "$BUILD/packaging/skervan.1.gz" ]; then
        echo "install: nothing built in $BUILD/: run \`make\` first (as yourself), then \`sudo make install\`" >&2
        exit 1
    fi
    if ninja -C "$BUILD" -n skervan packagedocs 2>/dev/null | grep -q '^\['; then
        echo "install: $BUILD/ is older than the sources: run \`make\` first (as yourself)" >&2
        exit 1
    fi
    # What this install puts below PREFIX, and the folders it is going to
    # make there: a trial install into a scratch folder shows both.
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    DESTDIR=$stage cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
    below() { # find's type
        (cd "$stage$PREFIX" && find . -type "$1") | while IFS= read -r p; do
            if [ "$p" = . ]; then printf '%s\n' "$PREFIX"; else printf '%s\n' "$PREFIX/${p#./}"; fi
        done
    }
    made=$(below d | while IFS= read -r d; do [ -d "$d" ] || printf '%s\n' "$d"; done)
    cmake --install "$BUILD" --prefix "$PREFIX"
    mkdir -p "$RECORD"
    { below f; below l; } | sort >"$files"
    # Kept over several installs: a folder made by the first stays one the
    # install made.
    { [ -f "$folders" ] && cat "$folders"; [ -n "$made" ] && printf '%s\n' "$made"; } | sort -u >"$folders.new"
    mv "$folders.new" "$folders"
    give_back "$files" "$folders" "$BUILD/install_manifest.txt"
    ;;
uninstall)
    [ -f "$files" ] || { echo "uninstall: nothing installed from $BUILD" >&2; exit 1; }
    xargs -d '\n' rm -f <"$files"
    # Deepest first, and only the empty ones: what others put there stays.
    if [ -f "$folders" ]; then
        sort -r "$folders" | while IFS= read -r d; do
            rmdir "$d" 2>/dev/null || true
        done
    fi
    rm -f "$files" "$folders"
    ;;
*)
    echo "usage: scripts/install.sh install BUILD PREFIX | uninstall BUILD" >&2
    exit 2
    ;;
esac
