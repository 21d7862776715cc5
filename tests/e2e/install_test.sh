#!/usr/bin/env bash
# The installed product: cmake --install into a temporary prefix and the Debian package
# from CPack, each viewer asked for --version and --help and run through a short show of the
# installed demo on a pseudo-terminal; the manual page.
set -euo pipefail
build_dir=$1
e2e=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --version, --help and a short show (the demo's start prompt, its first picture, Esc) of the
# viewer installed under a prefix.
check_viewer() {
  local prefix=$1
  # (Output is taken whole before grep looks at it: grep -q in a pipe would cut the writer off.)
  grep -q '^korvelan ' <<<"$("$prefix/bin/korvelan" --version)"
  local help
  help=$("$prefix/bin/korvelan" --help)
  grep -q 'Usage: korvelan SLIDEFILE' <<<"$help"
  grep -qF 'Usage   : KORVELAN slidefilename [Delay (1-255) /C ]' <<<"$help"
  KORVELAN_BIN_UNDER_TEST="$prefix/bin/korvelan" \
  KORVELAN_DEMO_UNDER_TEST="$prefix/share/korvelan/demo" \
    "$e2e" --gtest_filter='ShowE2eTest.EscAtTheStartPromptStartsTheShowAndEscInItEndsIt' >/dev/null
}

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/korvelan" && test -x "$work/prefix/bin/korvelan-cmd"
test -f "$work/prefix/share/man/man1/korvelan.1"
check_viewer "$work/prefix"
if command -v man >/dev/null; then
  grep -q 'slide-show viewer for ANSI art' <<<"$(MANWIDTH=80 man -l "$work/prefix/share/man/man1/korvelan.1" 2>/dev/null)"
fi

(cd "$build_dir" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
grep -q 'Package: korvelan' <<<"$(dpkg-deb --info "$deb")"
dpkg-deb -x "$deb" "$work/root"
check_viewer "$work/root/usr"
echo "installed viewer and Debian package: --version, --help and a short show"
