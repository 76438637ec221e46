#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and the host program, and runs the analyser on the
# host program's built-in signal: in a window when there is a display, otherwise rendered to a
# PNG whose path is printed. Extra arguments go to the host program (see --help).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target veyrant-host VeyrantSpectrumAnalyzer_VST3 VeyrantSpectrumAnalyzer_LV2
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
  png="$here/build/veyrant-editor.png"
  build/bin/veyrant-host --png "$png" --seconds 4 --scale 1
  echo "No display: the editor, after 4 s of the built-in signal, is in $png"
  exit 0
fi
exec build/bin/veyrant-host "$@"
