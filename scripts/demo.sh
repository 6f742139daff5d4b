#!/usr/bin/env bash
# The demo: serves the sample site of examples/site on 127.0.0.1, prepares a test database for
# it, runs Trawlix on it unattended from the command line and prints where the results are.
# Usage: scripts/demo.sh [output folder [port]]
#   output folder: where the test database, the reports and the server's log go (default: a new
#                  temporary folder); it must not hold a database of an earlier demo.
#   port:          the port of the site on 127.0.0.1 (default: a free one).
# WST_JOBS sets the number of parallel build jobs (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=${WST_JOBS:-$(nproc)}
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs" --target trawlix demo_site_server demo_test_database
bin=$PWD/build/release/bin

out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/trawlix-demo-XXXXXX")}
port=${2:-0}
mkdir -p "$out"
out=$(cd "$out" && pwd)
database=$out/sample-site.mdb
reports=$out/reports
if [ -e "$database" ]; then
  echo "demo: $database exists already; give an output folder without it" >&2
  exit 1
fi
mkdir -p "$reports"

# The server prints its port on its first line once it listens.
"$bin/demo_site_server" examples/site "$port" >"$out/server.port" 2>"$out/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -s "$out/server.port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
port=$(head -n 1 "$out/server.port" 2>/dev/null || true)
if [ -z "$port" ]; then
  echo "demo: the site server did not start:" >&2
  cat "$out/server.log" >&2
  exit 1
fi
echo "Serving examples/site on http://127.0.0.1:$port/"

"$bin/demo_test_database" "$database" "$port" "$reports"
echo "Prepared the test database $database"

echo "Running Trawlix on it (unattended; its boxes go to standard error)..."
set +e
QT_QPA_PLATFORM=offscreen timeout 600 "$bin/trawlix" "$database"
status=$?
set -e

echo
echo "Trawlix ended with exit status $status."
if ! grep -q ' -> ' "$out/server.log"; then
  echo "demo: Trawlix sent the site no request; the test did not run." >&2
  [ $status -eq 0 ] && status=1
fi
echo "Test database:       $database"
if [ -f "$reports/index01.htm" ]; then
  echo "Report summary page: $reports/index01.htm"
else
  echo "Report folder:       $reports (no summary page index01.htm in it)"
fi
echo "Requests the site answered: $out/server.log"
exit $status
