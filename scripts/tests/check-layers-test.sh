#!/usr/bin/env bash
# Runs scripts/check-layers.sh over a small tree with planted faults: it must fail and name
# exactly the planted includes and raw whole-file writes (one of each form a line, in .h, .cpp
# and .cc files, some over two lines; the same words in comments, strings and reads pass).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expected='quorrel/links/core/engine.cpp:2
quorrel/links/core/engine.cpp:3
quorrel/core/profile.cpp:2
quorrel/windows/planted.cc:2
suite/planted.cpp:2
suite/text/planted.cpp:2
suite/text/planted.cpp:3
tidyrun/core/scan.cpp:2
tidyrun/core/settings.cpp:2
trawlix/common/helpers.h:3
trawlix/common/helpers.h:4
trawlix/database/planted.h:2
trawlix/database/planted.h:3
trawlix/database/planted.h:4
trawlix/database/planted.h:5
trawlix/database/planted.h:6
trawlix/database/planted.h:7
trawlix/database/planted.h:8
trawlix/database/planted.h:9
trawlix/database/reaches_up.cpp:5
trawlix/database/reaches_up.cpp:6
trawlix/engine/text/scanner.cpp:5
trawlix/engine/text/scanner.cpp:6
trawlix/engine/text/scanner.cpp:7
trawlix/reports/core/report_pages.cpp:5
trawlix/reports/core/report_pages.cpp:6
trawlix/reports/core/report_pages.cpp:7
trawlix/reports/core/report_pages.cpp:8
trawlix/shell/token_writes.cpp:2
trawlix/shell/token_writes.cpp:3
trawlix/shell/token_writes.cpp:4
trawlix/shell/token_writes.cpp:5
trawlix/shell/token_writes.cpp:6
trawlix/shell/token_writes.cpp:7
trawlix/shell/token_writes.cpp:8
trawlix/shell/token_writes.cpp:10
trawlix/shell/token_writes.cpp:11
trawlix/shell/token_writes.cpp:12
trawlix/shell/token_writes.cpp:13
trawlix/shell/token_writes.cpp:14
trawlix/shell/token_writes.cpp:15
trawlix/shell/token_writes.cpp:16
trawlix/shell/token_writes.cpp:18
trawlix/shell/token_writes.cpp:19
trawlix/shell/token_writes.cpp:20
trawlix/shell/token_writes.cpp:23
trawlix/shell/token_writes.cpp:24
trawlix/shell/writes.cpp:2
trawlix/shell/writes.cpp:3
trawlix/shell/writes.cpp:4
trawlix/shell/writes.cpp:5
trawlix/shell/writes.cpp:6
trawlix/shell/writes.cpp:7
trawlix/shell/writes.cpp:8
trawlix/shell/writes.cpp:9'
output=$("$here/../check-layers.sh" "$here/layer-fixture" 2>&1)
status=$?
if [ $status -eq 0 ]; then
  echo "the check passed a tree with planted faults" >&2
  exit 1
fi
expected=$(sort <<<"$expected")
found=$(grep -oE '^[^:]+:[0-9]+' <<<"$output" | sort)
if [ "$found" != "$expected" ]; then
  echo "expected reports for:" >&2; echo "$expected" >&2
  echo "got:" >&2; echo "$output" >&2
  exit 1
fi
# The project's own tree is clean.
"$here/../check-layers.sh"
