#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite (GUI tests under Xvfb).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
jobs="$(nproc)"
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
xvfb-run -a -s "-screen 0 1920x1200x24" ctest --test-dir build --output-on-failure -j"$jobs"
