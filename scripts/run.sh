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

# Qt would abort without a display; say so before building anything.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); to run a Trawlix test" \
       "unattended: QT_QPA_PLATFORM=offscreen scripts/run.sh trawlix /path/to/test.mdb" >&2
  exit 1
fi

./scripts/install-deps.sh --programs
jobs=${WST_JOBS:-$(nproc)}
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DWST_TESTS=OFF -DWST_BENCH=OFF >/dev/null
cmake --build build/run -j "$jobs" --target "$program"
exec "build/run/bin/$program" "$@"
