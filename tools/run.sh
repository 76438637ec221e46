#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and the host program, and runs the analyser on the
# host program's built-in signal.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target veyrant-host VeyrantSpectrumAnalyzer_VST3 VeyrantSpectrumAnalyzer_LV2
exec build/bin/veyrant-host "$@"
