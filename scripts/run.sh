#!/usr/bin/env bash
# Builds the suite (installing what it needs) and starts one of its programs.
# Usage: scripts/run.sh [program] [arguments...]   (program defaults to trawlix)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
program=${1:-trawlix}
[ $# -gt 0 ] && shift
exec "build/release/bin/$program" "$@"
