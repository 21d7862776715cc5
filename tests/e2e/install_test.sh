#!/usr/bin/env bash
# The installed product: cmake --install into a temporary prefix and the Debian package
# from CPack, each viewer run through the demo show on a pseudo-terminal; the manual page.
set -euo pipefail
build_dir=$1
e2e=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/korvelan" && test -x "$work/prefix/bin/korvelan-cmd"
test -f "$work/prefix/share/man/man1/korvelan.1"
# (Output is taken whole before grep looks at it: grep -q in a pipe would cut the writer off.)
grep -q '^korvelan ' <<<"$("$work/prefix/bin/korvelan" --version)"
help=$("$work/prefix/bin/korvelan" --help)
grep -q 'Usage: korvelan SLIDEFILE' <<<"$help"
grep -qF 'Usage   : KORVELAN slidefilename [Delay (1-255) /C ]' <<<"$help"
if command -v man >/dev/null; then
  grep -q 'slide-show viewer for ANSI art' <<<"$(MANWIDTH=80 man -l "$work/prefix/share/man/man1/korvelan.1" 2>/dev/null)"
fi
KORVELAN_BIN_UNDER_TEST="$work/prefix/bin/korvelan" \
KORVELAN_DEMO_UNDER_TEST="$work/prefix/share/korvelan/demo" \
  "$e2e" --gtest_filter='ShowE2eTest.TheDemoPlaysToItsEnd' >/dev/null

(cd "$build_dir" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
grep -q 'Package: korvelan' <<<"$(dpkg-deb --info "$deb")"
dpkg-deb -x "$deb" "$work/root"
KORVELAN_BIN_UNDER_TEST="$work/root/usr/bin/korvelan" \
KORVELAN_DEMO_UNDER_TEST="$work/root/usr/share/korvelan/demo" \
  "$e2e" --gtest_filter='ShowE2eTest.TheDemoPlaysToItsEnd' >/dev/null
echo "installed viewer and Debian package play the demo"
