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
root=${1:-"$(dirname "$0")/.."}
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
# source outside suite/ (tests, testing/, bench/, examples/ and fuzz/ aside) uses QSaveFile,
# std::ofstream, fopen for writing ("w", "a" or "r+" modes) or open with O_CREAT and O_TRUNC.
# Writes that replace no file the user keeps are listed here by file, each with its reason.
declare -A not_whole_files=(
  [tidyrun/core/scan_report.cpp]="the run's log, appended to as the run goes"
  [trawlix/engine/reply_file.cpp]="the reply's work file in the program's private data folder, emptied for each reply"
)
ofstream_re='(^|[^[:alnum:]_])ofstream([^[:alnum:]_]|$)'
fopen_re='(^|[^[:alnum:]_])f(re)?open[[:space:]]*\(.*,[[:space:]]*"([wa]|r\+|rb\+)[bt+xe]*"[[:space:]]*[,)]'
raw_write() { # $1: a line of code without its comment; prints what it uses
  local code=$1
  if [[ $code =~ QSaveFile ]]; then echo "QSaveFile"
  elif [[ $code =~ $ofstream_re ]]; then echo "std::ofstream"
  elif [[ $code =~ $fopen_re ]]; then echo "fopen for writing"
  elif [[ $code =~ O_CREAT && $code =~ O_TRUNC ]]; then echo "O_CREAT|O_TRUNC"
  else return 1
  fi
}
writes=0
while IFS= read -r -d '' file; do
  file=${file#./}
  [ -n "${not_whole_files[$file]+x}" ] && continue
  while IFS=: read -r line text; do
    code=$(sed -E 's#^[[:space:]]*//.*##; s#[[:space:]]//([[:space:]].*)?$##' <<<"$text")
    if what=$(raw_write "$code"); then
      echo "$file:$line: a raw whole-file write ($what); write through suite/durable_write.h" >&2
      writes=1
    fi
  done < <(grep -nE 'QSaveFile|ofstream|fopen|O_TRUNC' "$file" || true)
done < <(find . \( -path ./suite -o -path ./testing -o -path ./bench -o -path ./examples -o -path ./fuzz \
                  -o -path ./scripts -o -path './build*' -o -path ./.git -o -name tests \) -prune -o \
              -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0)
if [ $writes -ne 0 ]; then
  echo "Whole files are written through the suite's durable write only (docs/ARCHITECTURE.md)." >&2
  status=1
fi
exit $status
