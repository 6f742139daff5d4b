#!/usr/bin/env bash
# Checks that the core libraries include no widgets, shell or reports; builds the sanitized
# configuration (AddressSanitizer + UndefinedBehaviorSanitizer) and runs the whole test suite with
# ctest; builds everything in Release and runs the whole suite again there (a test that passes
# only because the sanitized build is slow fails here), with the benchmarks compiled so that they
# keep building (they are not run); then builds the fuzz targets with clang and runs each briefly.
# WST_JOBS sets the number of parallel jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-layers.sh

jobs=${WST_JOBS:-$(nproc)}
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWST_SANITIZE=ON -DWST_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/testing/lsan.supp
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWST_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 300

if [ -d fuzz ]; then
  CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWST_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs" --timeout 300
fi
