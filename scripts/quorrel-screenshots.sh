#!/usr/bin/env bash
# Builds the Quorrel window tests and saves the screenshots of its windows in docs/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWST_SANITIZE=ON -DWST_BENCH=OFF >/dev/null
cmake --build build/asan --target quorrel_windows_tests
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen QUORREL_SCREENSHOTS="$PWD/docs/screenshots" \
  build/asan/bin/quorrel_windows_tests --gtest_filter='*Screenshots*'
