#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite (GUI tests under Xvfb):
#  1. the thread stress test in a ThreadSanitizer build,
#  2. the whole suite in a clang build with AddressSanitizer and UndefinedBehaviorSanitizer
#     (every report fatal), which also builds the fuzz programs,
#  3. each fuzz program for a bounded time (SPCZ_FUZZ_SECONDS, default 60), all at once,
#  4. the whole suite in the normal Release build.
# It fails when any stage fails.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs="$(nproc)"
screen=(-s "-screen 0 1920x1200x24")
bash tools/setup.sh

# 1. The thread stress test in a ThreadSanitizer build of its own (stops at the first report).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DSPCZ_SANITIZE=thread -DSPCZ_BUILD_BENCH=OFF -DSPCZ_BUILD_TOOLS=OFF \
  -DSPCZ_WERROR=ON
cmake --build build-tsan -j"$jobs" --target stress_tests
TSAN_OPTIONS="halt_on_error=1" SPCZ_STRESS_SECONDS=3 xvfb-run -a "${screen[@]}" build-tsan/bin/stress_tests

# 2. Everything under AddressSanitizer and UndefinedBehaviorSanitizer.
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSPCZ_SANITIZE=address,undefined -DSPCZ_FUZZ=ON -DSPCZ_BUILD_BENCH=OFF -DSPCZ_WERROR=ON
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  xvfb-run -a "${screen[@]}" ctest --test-dir build-asan --output-on-failure -j"$jobs"

# 3. The fuzz programs.
bash tools/fuzz.sh build-asan "${SPCZ_FUZZ_SECONDS:-60}"

# 4. Everything else, and the stress test again, in the normal build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DSPCZ_WERROR=ON
cmake --build build -j"$jobs"
xvfb-run -a "${screen[@]}" ctest --test-dir build --output-on-failure -j"$jobs"
