#!/usr/bin/env bash
# `cmake --install` of a build puts vex640-sim and its man page in place, beside the panel and
# vex640ctl, and the installed simulator runs.
# Usage: tst_sim_install.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/vex-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  echo "FAIL: cmake --install $build --prefix $prefix" >&2
  exit 1
}
rm -f "$prefix.log"

status=0
for file in bin/vex640-sim share/man/man1/vex640-sim.1 bin/vex640ctl share/man/man1/vex640ctl.1 \
            bin/vex640-panel; do
  if [ -f "$prefix/$file" ]; then
    echo "installed: $file"
  else
    echo "FAIL: $file is not installed" >&2
    status=1
  fi
done
[ -x "$prefix/bin/vex640-sim" ] || { echo "FAIL: bin/vex640-sim is not executable" >&2; status=1; }

# The installed program is the simulator.
if ! "$prefix/bin/vex640-sim" --help | grep -q '^Usage: vex640-sim '; then
  echo "FAIL: the installed vex640-sim does not print its help" >&2
  status=1
fi

# The man page is roff that man can show, without warnings.
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$prefix/share/man/man1/vex640-sim.1" 2>&1)
  if [ -n "$warnings" ]; then
    echo "FAIL: groff warns about vex640-sim.1: $warnings" >&2
    status=1
  fi
  page=$(groff -man -Tascii "$prefix/share/man/man1/vex640-sim.1" 2>/dev/null | col -b)
  for section in SYNOPSIS OPTIONS 'FAULT INJECTION' 'EXIT STATUS' EXAMPLES; do
    grep -q "^$section" <<<"$page" || { echo "FAIL: vex640-sim.1 has no $section" >&2; status=1; }
  done
  # Every option of the help is in the man page.
  for option in $("$prefix/bin/vex640-sim" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$page" || { echo "FAIL: vex640-sim.1 lacks $option" >&2; status=1; }
  done
fi
exit $status
