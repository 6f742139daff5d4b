#!/usr/bin/env bash
# Builds one program of the suite (and only the libraries it needs) and starts it. Installs only
# the Debian packages that building and running the programs need; no tests are built.
# Usage: scripts/run.sh [program] [arguments...]   (program: trawlix (default), quorrel, tidyrun)
# WST_JOBS sets the number of parallel build jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-trawlix}
[ $# -gt 0 ] && shift
case $program in
  trawlix|quorrel|tidyrun) ;;
  *) echo "run.sh: no program named '$program' (trawlix, quorrel or tidyrun)" >&2; exit 2 ;;
esac

# Without a display Trawlix needs a test database to run; started without one it would only say
# that it needs a display, so say it before building anything. Every other start is the
# program's to judge (a test named on the command line runs without a display).
if [ "$program" = trawlix ] && [ $# -eq 0 ] &&
   [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Trawlix needs a display (DISPLAY or WAYLAND_DISPLAY); to run a test unattended, name" \
       "its database: scripts/run.sh trawlix TEST.mdb" >&2
  exit 1
fi

./scripts/install-deps.sh --programs
jobs=${WST_JOBS:-$(nproc)}
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DWST_TESTS=OFF -DWST_BENCH=OFF >/dev/null
cmake --build build/run -j "$jobs" --target "$program"
exec "build/run/bin/$program" "$@"
