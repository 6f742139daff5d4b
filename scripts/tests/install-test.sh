#!/usr/bin/env bash
# Installs a built tree under a temporary prefix and checks what a desktop needs of each program:
# the program, its desktop entry naming that program and an installed icon, and Trawlix's help
# page where the installed program looks for it.
# Usage: install-test.sh <build folder>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() { echo "install: $*" >&2; failed=1; }
for program in trawlix quorrel tidyrun; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  entry=$prefix/share/applications/$program.desktop
  if [ ! -f "$entry" ]; then
    fail "share/applications/$program.desktop is not installed"
    continue
  fi
  [ "$(head -n 1 "$entry")" = "[Desktop Entry]" ] || fail "$program.desktop: no [Desktop Entry] group"
  for key in Type Name Exec Icon; do
    grep -q "^$key=." "$entry" || fail "$program.desktop: no $key"
  done
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$prefix/bin/$exec_name" ] || fail "$program.desktop: Exec names $exec_name, not installed"
  # A program that opens a file is handed the one the desktop opens with it.
  case $program in
    trawlix|quorrel) grep -q '^Exec=[^ ]* %f$' "$entry" || fail "$program.desktop: Exec passes no file (%f)" ;;
  esac
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$prefix/share/icons/hicolor/128x128/apps/$icon.png" ] ||
    fail "$program.desktop: icon $icon is not installed"
done
# Beside bin/, where the installed programs look for their shared files.
for page in trawlix/help/index.html quorrel/help/index.html; do
  [ -f "$prefix/share/$page" ] || fail "share/$page is not installed"
done
exit $failed
