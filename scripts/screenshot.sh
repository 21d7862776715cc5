#!/usr/bin/env bash
# Installs what docs/screenshot.py needs, builds the viewer and makes a screenshot from its
# real screen (arguments as docs/screenshot.py takes them: the text to wait for, the PNG).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(g++ cmake make python3 python3-pyte python3-pil)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target korvelan korvelan-cmd
exec python3 docs/screenshot.py "$@"
