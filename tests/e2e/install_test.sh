#!/usr/bin/env bash
# The installed product: cmake --install into a temporary prefix and the Debian package
# from CPack, each viewer asked for --version and --help and run through a short show of the
# installed demo on a pseudo-terminal; the manual pages; lintian on the package (no errors).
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
  grep -qF 'Usage: korvelan [OPTIONS] SLIDEFILE' <<<"$help"
  grep -qF 'Usage   : KORVELAN slidefilename [Delay (1-255) /C ]' <<<"$help"
  # The help names the demo of this installation, and the demo is there.
  local prefix_real
  prefix_real=$(cd "$prefix" && pwd -P)
  grep -qF "  cd $prefix_real/share/korvelan/demo && korvelan SHOW.TXT" <<<"$help" ||
    { echo "--help does not name $prefix_real/share/korvelan/demo"; exit 1; }
  test -f "$prefix/share/korvelan/demo/SHOW.TXT"
  grep -q "^korvelan-cmd " <<<"$("$prefix/bin/korvelan-cmd" --version)"
  KORVELAN_BIN_UNDER_TEST="$prefix/bin/korvelan" \
  KORVELAN_DEMO_UNDER_TEST="$prefix/share/korvelan/demo" \
    "$e2e" --gtest_filter='ShowE2eTest.EscAtTheStartPromptStartsTheShowAndEscInItEndsIt' >/dev/null
}

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/korvelan" && test -x "$work/prefix/bin/korvelan-cmd"
for tool in man lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/test.sh installs it)"; exit 1; }
done
test -f "$work/prefix/share/man/man1/korvelan.1.gz"
test -f "$work/prefix/share/man/man1/korvelan-cmd.1.gz"
# (Output is taken whole before grep looks at it: grep -q in a pipe would cut the writer off.)
version=$(sed -n 's/^project(korvelan VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
test "$("$work/prefix/bin/korvelan" --version)" = "korvelan $version"
grep -q "runs to show each picture" <<<"$("$work/prefix/bin/korvelan-cmd" --help)"
help=$("$work/prefix/bin/korvelan" --help)
grep -qF 'Usage   : KORVELAN slidefilename [Delay (1-255) /C ]' <<<"$help"
grep -qF "KORVELAN $version - ANSI Slide Show Viewer" <<<"$help"
grep -qF 'must end in CR LF' <<<"$(head -3 <<<"$help")"
grep -qF 'korvelan --check' <<<"$help"
man1="$work/prefix/share/man/man1"
grep -q 'slide-show viewer for ANSI art' <<<"$(MANWIDTH=80 man -l "$man1/korvelan.1.gz" 2>/dev/null)"
grep -q 'command interpreter that types pictures' <<<"$(MANWIDTH=80 man -l "$man1/korvelan-cmd.1.gz" 2>/dev/null)"
grep -q "korvelan $version" <<<"$(MANWIDTH=80 man -l "$man1/korvelan-cmd.1.gz" 2>/dev/null)"
check_viewer "$work/prefix"

(cd "$build_dir" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/*.deb)
grep -q 'Package: korvelan' <<<"$(dpkg-deb --info "$deb")"
# lintian: errors fail the test; the warnings it leaves are listed in the README.
lint=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if grep -q '^E:' <<<"$lint"; then echo "lintian errors:"; echo "$lint"; exit 1; fi
contents=$(dpkg-deb -c "$deb")
for f in usr/share/doc/korvelan/copyright usr/share/doc/korvelan/changelog.gz \
         usr/share/man/man1/korvelan.1.gz usr/share/man/man1/korvelan-cmd.1.gz; do
  grep -q "\./$f\$" <<<"$contents" || { echo "the package lacks $f"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
check_viewer "$work/root/usr"
echo "installed viewer and Debian package: --version, --help and a short show"
