#!/usr/bin/env bash
# Builds Zuzozav and runs it: the desktop window where there is a display, else the
# command-line front end on the given paths (`scripts/run.sh PATH...` always uses the CLI).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ $# -gt 0 ]; then
    exec ./build/zuzozav-cli "$@"
elif [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/zuzozav
else
    echo "No display: give paths to catalogue, for example: scripts/run.sh ~/Documents" >&2
    exec ./build/zuzozav-cli --help
fi
