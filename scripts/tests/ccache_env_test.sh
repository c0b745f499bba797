#!/bin/sh
# The build scripts keep the compiler cache in the user's cache folder, never inside the clone.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

check() { # <expected CCACHE_DIR> <env assignments...>
    want=$1; shift
    got=$(env -u CCACHE_DIR -u CCACHE_BASEDIR -u XDG_CACHE_HOME "$@" sh -c 'root=$1; . "$2/ccache-env"; echo "$CCACHE_DIR|$CCACHE_BASEDIR|$CCACHE_MAXSIZE"' sh "$work/clone" "$here")
    [ "${got%%|*}" = "$want" ] || fail "cache folder $got, expected $want"
    rest=${got#*|}
    [ "${rest%%|*}" = "$work/clone" ] || fail "base folder $rest, expected the clone"
    [ -n "${rest#*|}" ] || fail "no size limit"
    [ -d "$want" ] || fail "$want not created"
}
check "$work/home/.cache/sheetsmith-ccache" HOME="$work/home"
check "$work/xdg/sheetsmith-ccache" HOME="$work/home" XDG_CACHE_HOME="$work/xdg"
check "$work/mine" HOME="$work/home" CCACHE_DIR="$work/mine"
for s in test demo fuzz; do
    grep -q 'build/ccache' "$here/$s" && fail "scripts/$s keeps the cache inside the clone"
    grep -q '\. "\$root/scripts/ccache-env"' "$here/$s" || fail "scripts/$s does not use ccache-env"
done
echo "ccache-env: ok"
