#!/usr/bin/env bash
# scripts/run.sh refuses, before building anything, what it cannot run: without a display it says
# so in one line that tells how to run a test unattended; an unknown program is named.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
failed=0

err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$here/../run.sh" trawlix 2>&1 >/dev/null)
status=$?
if [ $status -ne 1 ] || [ "$(wc -l <<<"$err")" -ne 1 ] || ! grep -q "no display" <<<"$err" ||
   ! grep -q "QT_QPA_PLATFORM=offscreen scripts/run.sh trawlix" <<<"$err"; then
  echo "without a display: status $status, said:" >&2; echo "$err" >&2
  failed=1
fi

err=$(DISPLAY=:0 "$here/../run.sh" nosuchprogram 2>&1 >/dev/null)
status=$?
if [ $status -ne 2 ] || ! grep -q "no program named 'nosuchprogram'" <<<"$err"; then
  echo "unknown program: status $status, said:" >&2; echo "$err" >&2
  failed=1
fi
exit $failed
