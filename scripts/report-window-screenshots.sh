#!/usr/bin/env bash
# Builds the report tests and saves the pictures of a printed page, the report selector, the
# custom selection, the on-screen report, a summary, a detail and an index page, the Report
# Manager and the folder picker in docs/screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWST_SANITIZE=ON -DWST_BENCH=OFF >/dev/null
cmake --build build/asan --target trawlix_reports_windows_tests
mkdir -p docs/screenshots
QT_QPA_PLATFORM=offscreen WST_SCREENSHOT_DIR="$PWD/docs/screenshots" \
  build/asan/bin/trawlix_reports_windows_tests --gtest_filter='ScreenshotTest.*:ReportWindowTest.Screenshots'
