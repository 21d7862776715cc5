#!/usr/bin/env bash
# Installs what the tests need, builds the viewer twice (a normal build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ cmake make pkg-config libgtest-dev libvterm-dev libbenchmark-dev clang libclang-rt-14-dev clang-format)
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

# The fuzz targets, each for a bounded time from the seed corpus of our own (copied, so that
# what the fuzzer adds stays out of the tree). A crash fails the run.
fuzz_seconds=${KORVELAN_FUZZ_SECONDS:-60}
CXX=clang++ cmake -S . -B build-test-fuzz -DKORVELAN_FUZZ=ON -DKORVELAN_TESTS=OFF >/dev/null
cmake --build build-test-fuzz -j "$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in ansi_driver key_decoder number environ slide_script; do
  mkdir -p "$work/$target"
  cp fuzz/seeds/$target/* "$work/$target/"
  echo "== fuzz: $target for ${fuzz_seconds}s"
  (cd "$work" && "$OLDPWD/build-test-fuzz/fuzz/${target}_fuzz" -max_total_time="$fuzz_seconds" \
      -print_final_stats=1 "$work/$target" 2>&1 | grep -E 'number_of_executed_units|ERROR|SUMMARY' ) || true
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* >/dev/null 2>&1; then
    echo "fuzz target $target found a failing input:"; ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* 2>/dev/null
    exit 1
  fi
done

for variant in normal sanitize; do
  dir="build-test-$variant"
  flag=OFF
  [ "$variant" = sanitize ] && flag=ON
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVELAN_WERROR=ON \
    -DKORVELAN_SANITIZE="$flag" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests: $variant build"
  # Everything in the plain build, the `slow` 10,000-picture show too; under the sanitizers,
  # whose start-up makes each child slow, the suite without it (its 2,000-picture show stays).
  skip_slow=()
  [ "$variant" = sanitize ] && skip_slow=(-LE slow)
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "${skip_slow[@]}"
done
