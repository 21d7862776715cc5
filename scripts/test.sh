#!/usr/bin/env bash
# Installs what the tests need, builds the viewer twice (a normal build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer), runs clang-tidy over the normal one and
# every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libgtest-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev lintian man-db clang-format python3
  zlib1g-dev libpng-dev libgif-dev console-data dosbox ansilove optipng sox libarchive-dev zip bzip2
  clang-tidy dpkg-dev xvfb xauth xterm xfonts-base kitty libgl1-mesa-dri fonts-dejavu-core xdotool imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

jobs=$(nproc)

# The fuzz targets, each for a bounded time from a copy of its seed corpus (what the fuzzer
# adds stays out of the tree). Any failure fails the run once every target has run: a
# non-zero exit of a target, or any file it leaves in its artefact folder (crash-, leak-,
# timeout-, oom-, slow-unit- and whatever else the fuzzer writes). Every path is absolute,
# since a target may change its working directory. KORVELAN_FUZZ_TARGETS picks some of the
# targets, KORVELAN_FUZZ_ARGS adds fuzzer options (for example -rss_limit_mb=64).
fuzz_seconds=${KORVELAN_FUZZ_SECONDS:-60}
fuzz_targets=(ansi_driver key_decoder number environ slide_script sauce safe_text host_path cmd_line music terminal_replies pack_select)
read -r -a fuzz_targets <<<"${KORVELAN_FUZZ_TARGETS:-${fuzz_targets[*]}}"
read -r -a fuzz_args <<<"${KORVELAN_FUZZ_ARGS:-}"
CXX=clang++ cmake -S . -B build-test-fuzz -DKORVELAN_FUZZ=ON -DKORVELAN_TESTS=OFF >/dev/null
cmake --build build-test-fuzz -j "$jobs"
fuzz_bin="$PWD/build-test-fuzz/fuzz"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed_targets=()
for target in "${fuzz_targets[@]}"; do
  corpus="$work/$target/corpus"
  artefacts="$work/$target/artefacts/"
  log="$work/$target/log"
  mkdir -p "$corpus" "$artefacts"
  cp "fuzz/seeds/$target"/* "$corpus/"
  echo "== fuzz: $target for ${fuzz_seconds}s"
  status=0
  (cd "$work/$target" && "$fuzz_bin/${target}_fuzz" -max_total_time="$fuzz_seconds" \
      -print_final_stats=1 -artifact_prefix="$artefacts" "${fuzz_args[@]}" "$corpus" \
      >"$log" 2>&1) || status=$?
  grep -E 'number_of_executed_units|ERROR|SUMMARY' "$log" || true
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artefacts")" ]; then
    echo "fuzz target $target failed (exit status $status); artefacts:"
    ls -A "$artefacts"
    tail -n 30 "$log"
    failed_targets+=("$target")
  fi
done
if [ ${#failed_targets[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed_targets[*]}"
  exit 1
fi

for variant in normal sanitize; do
  dir="build-test-$variant"
  flag=OFF
  [ "$variant" = sanitize ] && flag=ON
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELAN_WERROR=ON \
    -DKORVELAN_SANITIZE="$flag" >/dev/null
  cmake --build "$dir" -j "$jobs"
  if [ "$variant" = normal ]; then
    # The checks of .clang-tidy over every file the build compiles; any finding fails.
    echo "== clang-tidy"
    run-clang-tidy -p "$dir" -j "$jobs" -quiet
  fi
  echo "== tests: $variant build"
  # Everything in both builds, the `slow` tests too, but for the 10,000-picture show under the
  # sanitizers, whose start-up makes each child slow (their 2,000-picture show stays), and the
  # 10,000-picture export's flat memory, which AddressSanitizer's allocator does not show:
  # memory one thread allocates and another frees stays with it (1,000 pictures 31 MB, 10,000
  # 146 MB, no leak reported; the plain build stays flat).
  skip_slow=()
  [ "$variant" = sanitize ] &&
    skip_slow=(-E '^(long_show_10000|ExportE2eTest.TenThousandPicturesExportWithFlatMemory)$')
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "${skip_slow[@]}"
done

# The end-to-end suite once more with the built-in TYPE off: every picture through the
# interpreter on a pseudo-terminal, as a user's own COMSPEC has it.
echo "== tests: normal build, end-to-end, KORVELAN_NO_BUILTIN=1"
KORVELAN_NO_BUILTIN=1 ctest --test-dir build-test-normal --output-on-failure -j "$jobs" \
  --timeout 300 -L e2e
