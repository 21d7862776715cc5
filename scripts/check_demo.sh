#!/usr/bin/env bash
# The demo's pictures are what demo/src/draw.py draws: it writes them afresh into a
# temporary folder, and each must equal the checked-in file byte for byte.
# Usage: check_demo.sh [SOURCE_DIR]   (exit 1 naming each picture that differs)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/demo/src/draw.py" "$work" >/dev/null
status=0
for picture in "$work"/*.ANS; do
  name=$(basename "$picture")
  if ! cmp -s "$picture" "$root/demo/$name"; then
    echo "demo/$name differs from what demo/src/draw.py draws (run ./demo/src/draw.py)"
    status=1
  fi
done
exit $status
