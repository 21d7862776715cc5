#!/usr/bin/env bash
# The layer rule, line by line: every #include in src/ names a header of a folder that the
# including folder may use, and only the host folders include POSIX or Linux headers.
#   base <- platform <- text <- console, runner <- app
#   music (the note language, pure, on the standard library alone) <- platform
#   vga (the text display: screen, console kit, code page, driver) <- art <- platform
#   platform <- pixels <- terminal <- platform/host <- tools, and the program (app/main.cpp)
#   platform <- command (the interpreter's reading of a command line) <- platform/host, tools
# The build refuses most strays too (each folder sees only the headers of what it links); this
# also catches relative includes and system headers, which the include paths cannot.
# Host files are reached only through the platform door: outside the host folders no file
# includes <fstream> or <filesystem>, nor calls the file functions of <cstdio> (the program
# may write to its standard output and error with it).
# Usage: check_layers.sh [SRC_DIR]   (exit 1 with one line per stray include)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

# The folders each folder may include from (itself included).
declare -A may_use=(
  [base]="base"
  [music]="music"
  [vga]="vga"
  [art]="vga art"
  [platform]="base music vga art platform"
  [command]="base music vga art platform command"
  [pixels]="base music vga art platform pixels"
  [terminal]="base music vga art platform pixels terminal"
  [platform/host]="base music vga art platform command pixels terminal platform/host"
  [text]="base music vga art platform text"
  [console]="base music vga art platform text console"
  [runner]="base music vga art platform text runner"
  [app]="base music vga art platform text console runner app"
  [tools]="base music vga art platform command pixels terminal platform/host tools"
)
# Single files with a rule of their own: the program, where the pure layers meet the host.
declare -A file_may_use=(
  [app/main.cpp]="base music vga art platform command pixels terminal platform/host text console runner app"
)
# Folders whose code may use the host's system interface.
host_folders=" platform/host tools "

# System headers a pure folder may include: the C++ standard library, nothing else (so no
# <unistd.h>, <sys/...>, <fcntl.h>, <linux/...>, <poll.h>, <termios.h>, nor C's <stdio.h>).
standard_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv
  cfloat charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
  ctime cuchar cwchar cwctype deque exception execution expected filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
  iterator latch limits list locale map memory memory_resource mutex new numbers numeric
  optional ostream queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version "

# Headers of host file access, and the <cstdio> functions that open, read or name files.
file_headers=" fstream filesystem "
file_functions='fopen|freopen|fdopen|tmpfile|tmpnam|remove|rename|fclose|fread|fgets|fgetc|getc|ungetc|fscanf|fseek|fseeko|ftell|ftello|rewind|fgetpos|fsetpos|setvbuf|popen|pclose'
file_call="(^|[^[:alnum:]_.>])(std::)?($file_functions)[[:space:]]*\\("

failures=0
fail() {
  echo "$1: $2"
  failures=$((failures + 1))
}

while IFS= read -r file; do
  folder=$(dirname "$file")
  allowed=${file_may_use[$file]:-${may_use[$folder]:-}}
  if [ -z "$allowed" ]; then
    fail "$file" "folder $folder has no place in the layer rule (add it to scripts/check_layers.sh)"
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    text=${line#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $header == */../* || $header == ../* || $header == ./* || $header != */* ]]; then
        fail "$file:$number" "\"$header\": name headers as folder/file.h from src/"
        continue
      fi
      target=$(dirname "$header")
      if [[ " $allowed " != *" $target "* ]]; then
        fail "$file:$number" "\"$header\": $folder may not use $target (it may use: $allowed)"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [[ $host_folders == *" $folder "* ]]; then
        continue
      elif [[ $file_headers == *" $header "* ]]; then
        fail "$file:$number" "<$header>: host file access belongs in platform/host and tools; reach files through the platform door (platform/platform.h)"
      elif [[ $standard_headers != *[[:space:]]$header[[:space:]]* ]]; then
        fail "$file:$number" "<$header>: only platform/host and tools use system headers"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include ]]; then
      fail "$file:$number" "an include this check cannot read: $text"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
  if [[ $host_folders != *" $folder "* ]] && grep -q '^[[:space:]]*#[[:space:]]*include[[:space:]]*<cstdio>' "$file"; then
    while IFS= read -r line; do
      number=${line%%:*}
      code=${line#*:}
      code=${code%%//*}
      if [[ $code =~ $file_call ]]; then
        fail "$file:$number" "${BASH_REMATCH[3]} (<cstdio>): host file access belongs in platform/host and tools; reach files through the platform door (platform/platform.h)"
      fi
    done < <(grep -nE "$file_call" "$file" || true)
  fi
done < <(find . -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | sort)

if [ "$failures" -gt 0 ]; then
  echo "$failures include(s) break the layer rule"
  exit 1
fi
echo "layer rule: every include in $(pwd) keeps to its folder's layers"
