#!/usr/bin/env bash
# The layer check itself: a stray line planted in a copy of src/ must make it fail with a
# message naming the file and what it included or called; a line that keeps to the rule
# must leave it passing.
# Usage: check_layers_test.sh SRC_DIR CHECK_SCRIPT
set -euo pipefail
src=$1
check=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file | the line planted at its end | 1 when the check must fail, 0 when it must pass |
# what the failure message holds
cases=(
  'app/script_check.cpp|#include <fstream>|1|app/script_check.cpp:N: <fstream>: host file access'
  'app/playlist.cpp|#include <filesystem>|1|app/playlist.cpp:N: <filesystem>: host file access'
  'console/screen.cpp|#include <fstream>|1|console/screen.cpp:N: <fstream>: host file access'
  'text/strutil.cpp|#include <cstdio>|0|'
  'text/strutil.cpp|#include <cstdio>
static FILE* Open() { return std::fopen("x", "r"); }|1|text/strutil.cpp:N: fopen (<cstdio>): host file access'
  'app/main.cpp|static void Gone() { std::remove("x"); }|1|app/main.cpp:N: remove (<cstdio>): host file access'
  'app/main.cpp|// std::fopen("x") is for the host folders|0|'
  'platform/platform.cpp|#include "terminal/renderer.h"|1|platform/platform.cpp:N: "terminal/renderer.h": platform may not use terminal'
  'platform/dos_path.h|#include "platform/host/host_files.h"|1|platform/dos_path.h:N: "platform/host/host_files.h": platform may not use platform/host'
  'vga/screen.h|#include "platform/platform.h"|1|vga/screen.h:N: "platform/platform.h": vga may not use platform'
  'art/picture_bytes.cpp|#include "music/music_interpreter.h"|1|art/picture_bytes.cpp:N: "music/music_interpreter.h": art may not use music'
  'command/cmd_line.cpp|#include "terminal/renderer.h"|1|command/cmd_line.cpp:N: "terminal/renderer.h": command may not use terminal'
  'platform/dos_console.cpp|#include "command/cmd_line.h"|1|platform/dos_console.cpp:N: "command/cmd_line.h": platform may not use command'
  'platform/host/host_files.cpp|#include "terminal/renderer.h"|0|'
  'platform/host/builtin_type.cpp|#include "command/cmd_line.h"|0|'
  'platform/host/host_files.cpp|#include <fstream>|0|'
  'tools/korvelan_cmd.cpp|#include <filesystem>|0|'
  'app/player.cpp|#include <unistd.h>|1|app/player.cpp:N: <unistd.h>: only platform/host and tools use system headers'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file planted must_fail message <<<"$(tr '\n' '\a' <<<"$entry")"
  planted=${planted//$'\a'/$'\n'}
  message=${message%$'\a'}
  rm -rf "$work/src"
  cp -r "$src" "$work/src"
  if [ ! -f "$work/src/$file" ]; then
    echo "FAIL: $file is not in $src (a case of this test names a file that has moved)"
    failures=$((failures + 1))
    continue
  fi
  line=$(($(wc -l <"$work/src/$file") + $(grep -c '' <<<"$planted")))
  printf '%s\n' "$planted" >>"$work/src/$file"
  status=0
  output=$("$check" "$work/src" 2>&1) || status=$?
  expected=${message//:N:/:$line:}
  if [ "$must_fail" = 1 ]; then
    if [ "$status" -ne 1 ] || [[ $output != *"$expected"* ]]; then
      echo "FAIL: $file + '$planted': want exit 1 and \"$expected\", got exit $status:"
      echo "$output"
      failures=$((failures + 1))
    fi
  elif [ "$status" -ne 0 ]; then
    echo "FAIL: $file + '$planted' keeps to the rule, but the check failed:"
    echo "$output"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "$failures of ${#cases[@]} cases failed"
  exit 1
fi
echo "layer check: ${#cases[@]} planted lines judged as they should be"
