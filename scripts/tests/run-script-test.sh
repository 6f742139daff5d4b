#!/usr/bin/env bash
# scripts/run.sh refuses, before building anything, what it cannot run: Trawlix's window without a
# display (one line that tells how to run a test unattended) and an unknown program. A Trawlix
# test named without a display is built and started (checked on a copy of the script whose
# build steps are stand-ins).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
failed=0

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$here/../run.sh" trawlix 2>&1 >/dev/null)
status=$?
if [ $status -ne 1 ] || [ "$(wc -l <<<"$err")" -ne 1 ] || ! grep -q "needs a display" <<<"$err" ||
   ! grep -q "scripts/run.sh trawlix TEST.mdb" <<<"$err"; then
  echo "without a display: status $status, said:" >&2; echo "$err" >&2
  failed=1
fi

err=$(DISPLAY=:0 "$here/../run.sh" nosuchprogram 2>&1 >/dev/null)
status=$?
if [ $status -ne 2 ] || ! grep -q "no program named 'nosuchprogram'" <<<"$err"; then
  echo "unknown program: status $status, said:" >&2; echo "$err" >&2
  failed=1
fi

# A copy whose installer, cmake and built program only say that they ran.
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/stubs" "$tree/build/run/bin"
cp "$here/../run.sh" "$tree/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$tree/stubs/cmake"
printf '#!/bin/sh\necho "trawlix ran with: $*"\n' >"$tree/build/run/bin/trawlix"
chmod +x "$tree/scripts/install-deps.sh" "$tree/stubs/cmake" "$tree/build/run/bin/trawlix"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH="$tree/stubs:$PATH" \
      "$tree/scripts/run.sh" trawlix /some/test.mdb 2>&1)
status=$?
if [ $status -ne 0 ] || [ "$out" != "trawlix ran with: /some/test.mdb" ]; then
  echo "a test without a display: status $status, said:" >&2; echo "$out" >&2
  failed=1
fi
exit $failed
