#!/usr/bin/env bash
# Builds the viewer and plays the demo slide show in this terminal, as a DOS machine played
# it; with --extras, the extras show with the options of this port; with --pack, a ZIP of the
# demo's pictures, as an art pack comes. Other arguments go to the viewer (a delay in
# milliseconds, /C to repeat).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(g++ cmake make libarchive-dev zip)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKORVELAN_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target korvelan korvelan-cmd
cd demo
if [ "${1:-}" = "--extras" ]; then
  shift
  exec ../build/src/korvelan --sauce --pan --baud=57600 EXTRAS.TXT "$@"
fi
if [ "${1:-}" = "--pack" ]; then
  shift
  # The pack is made fresh from the pictures (the music program stays out: a pack's show
  # runs none), in a folder of its own that goes when the show ends.
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # The title card goes in as the pack's FILE_ID.DIZ, which a pack's show plays first.
  cp TITLE.ANS "$work/FILE_ID.DIZ"
  zip -q -X -j "$work/KORVELAN-DEMO.ZIP" "$work/FILE_ID.DIZ" CITY.ANS DIVE.ANS SUNSET.ANS \
    ROCKET.ANS
  ../build/src/korvelan "$work/KORVELAN-DEMO.ZIP" "${@:-3000}"
  exit
fi
exec ../build/src/korvelan SHOW.TXT "$@"
