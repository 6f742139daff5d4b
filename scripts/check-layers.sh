#!/usr/bin/env bash
# Checks that the core libraries stay core: no source of theirs includes a Qt Widgets or Qt Print
# Support header, a widgets folder, the shell or the reports (the reports' own core may include
# itself; in Quorrel and Tidyrun, no folder of theirs other than a core one). Within the link checker's core, no layer includes from
# a layer above it: the byte-text helpers (trawlix/common) and the text modules
# (trawlix/engine/text) use the standard library only, the platform and the database include
# nothing of the engine, and the reports' core (its tests aside) nothing of the engine. The build stops most of these on its own; this check reads the includes,
# so it also catches a header that happens to compile. It also refuses raw whole-file writes
# outside the suite's library (see below), so the next write site cannot miss the durable write.
# Usage: scripts/check-layers.sh [source root]   (default: the project's own)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${1:-"$here/.."}
cd "$root"

core_dirs=()
for d in suite trawlix/common trawlix/platform trawlix/database trawlix/engine trawlix/reports/core \
         quorrel/*/core tidyrun/core; do
  [ -d "$d" ] && core_dirs+=("$d")
done
[ ${#core_dirs[@]} -eq 0 ] && exit 0

# Header names of the two Qt modules a core library must not use (<QWidget>, <QPrinter>, ...).
qt_include=$(pkg-config --variable=includedir Qt6Widgets 2>/dev/null || true)
declare -A gui_headers=()
for module in QtWidgets QtPrintSupport; do
  [ -n "$qt_include" ] && [ -d "$qt_include/$module" ] || continue
  for f in "$qt_include/$module"/*; do
    [ -f "$f" ] && gui_headers[$(basename "$f")]=1
  done
done

# The lower layers of the link checker: what a source in $1 may not include ($2, with its
# brackets or quotes), beyond the rule for every core library below.
reaches_up() {
  local file=$1 what=$2 name=${2:1:-1}
  case $file in
    suite/text/*)
      case $what in
        \<*) [[ $what == \<Q* ]] && return 0 || return 1 ;;
      esac
      [[ $name == suite/text/* ]] && return 1 || return 0 ;;
    suite/*)
      [[ $name == suite/* || ($file == */tests/* && $name == testing/*) ]] && return 1
      [[ $what == \<* ]] && return 1 || return 0 ;;
    trawlix/common/* | trawlix/engine/text/*)
      case $what in
        \<Q*) return 0 ;;
        \<*) return 1 ;;
      esac
      case $name in
        suite/text/*) return 1 ;;
        trawlix/common/*) return 1 ;;
        trawlix/engine/text/*) [[ $file == trawlix/engine/text/* ]] && return 1 || return 0 ;;
        trawlix/* | */*) return 0 ;;
      esac ;;
    trawlix/platform/* | trawlix/database/* | trawlix/reports/core/*)
      [[ $file == */tests/* && $file == trawlix/reports/* ]] && return 1
      case $name in
        trawlix/engine/* | engine/* | */engine/*) return 0 ;;
      esac ;;
  esac
  return 1
}

forbidden() { # $1: the including file; $2: what it includes, with its brackets or quotes
  local file=$1 what=$2 name=${2:1:-1}
  case $what in
    \<*)
      case $name in
        QtWidgets/* | QtPrintSupport/* | */QtWidgets/* | */QtPrintSupport/*) return 0 ;;
      esac
      [[ $name != */* && -n ${gui_headers[$name]+x} ]] && return 0
      return 1 ;;
  esac
  case $name in
    trawlix/reports/core/*) [[ $file == trawlix/reports/core/* ]] && return 1 || return 0 ;;
    trawlix/platform/widgets/* | trawlix/shell/* | trawlix/reports/*) return 0 ;;
    quorrel/*/core/* | tidyrun/core/*) return 1 ;;
    quorrel/* | tidyrun/*) return 0 ;;
    widgets/* | */widgets/* | shell/* | */shell/* | reports/* | */reports/*) return 0 ;;
  esac
  return 1
}

status=0
while IFS= read -r -d '' file; do
  while IFS=: read -r line text; do
    what=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"][^>"]*[>"]).*/\1/' <<<"$text")
    if forbidden "$file" "$what"; then
      echo "$file:$line: a core library includes $what" >&2
      status=1
    elif reaches_up "$file" "$what"; then
      echo "$file:$line: a lower layer includes $what, which its layer may not use" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
done < <(find "${core_dirs[@]}" -path trawlix/platform/widgets -prune -o -type f \
           \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0)

if [ $status -ne 0 ]; then
  echo "The core libraries must not reach widgets, the shell, the reports or a layer above their own (docs/ARCHITECTURE.md)." >&2
fi

# Whole files are written only through the suite's durable write (suite/durable_write.h): no
# source outside suite/ (tests, testing/, bench/, examples/ and fuzz/ aside) writes a file in
# any other way. scripts/raw_writes.py reads the sources as tokens (comments dropped, literals
# whole, a statement over as many lines as it takes) and finds QSaveFile; std::ofstream and its
# kin, an fstream not opened for reading only; fopen, fopen64, freopen and fdopen for writing
# (or with a mode that is no literal); creat; O_CREAT with O_TRUNC in one statement; a QFile
# opened for writing; QImage::save, QPdfWriter and QImageWriter on a file name rather than a
# device; QFile::copy, std::filesystem::copy and copy_file; QSettings, whose failed sync passes
# as success. Writes that replace no file the user keeps, or that stay until they are moved to
# the durable write, are listed here by file and form, each with its reason.
declare -A not_whole_files=(
  ["tidyrun/core/scan_report.cpp|fopen for writing"]="the run's log, appended to as the run goes"
  ["trawlix/engine/reply_file.cpp|O_CREAT|O_TRUNC"]="the reply's work file in the program's private data folder, emptied for each reply"
  ["trawlix/shell/update_check.cpp|QSettings"]="reads the downloaded version file; a const QSettings never writes"
)
allow=()
for entry in "${!not_whole_files[@]}"; do
  allow+=(--allow "$entry")
done
sources=()
while IFS= read -r -d '' file; do
  sources+=("${file#./}")
done < <(find . \( -path ./suite -o -path ./testing -o -path ./bench -o -path ./examples -o -path ./fuzz \
                  -o -path ./scripts -o -path './build*' -o -path ./.git -o -name tests \) -prune -o \
              -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' -o -name '*.cpp' \
                         -o -name '*.cc' -o -name '*.cxx' -o -name '*.c' -o -name '*.inc' \) -print0)
writes=0
if [ ${#sources[@]} -gt 0 ]; then
  found=$(python3 "$here/raw_writes.py" "${allow[@]}" "${sources[@]}")
  while IFS= read -r finding; do
    [ -n "$finding" ] || continue
    echo "${finding%: *}: a raw whole-file write (${finding##*: }); write through suite/durable_write.h" >&2
    writes=1
  done <<<"$found"
fi
if [ $writes -ne 0 ]; then
  echo "Whole files are written through the suite's durable write only (docs/ARCHITECTURE.md)." >&2
  status=1
fi
exit $status
