#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds the README's example against the installed package
# with find_package(VeltoFilters), and runs it.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
test -x "$work/prefix/bin/velto-export" || { echo "velto-export was not installed"; exit 1; }
test -f "$work/prefix/include/velto/core/velto_filter.h" || { echo "headers were not installed"; exit 1; }
# Sanitizer builds and builds without help2man make no manual page.
if [ -f "$build/velto-export.1" ]; then
  test -f "$work/prefix/share/man/man1/velto-export.1" || { echo "the manual page was not installed"; exit 1; }
fi
test -f "$work/prefix/share/bash-completion/completions/velto-export" ||
  { echo "the bash completion was not installed"; exit 1; }
cmake -S "$source/tests/install" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DEXAMPLE_SOURCE="$source/examples/export_one_page.cpp" > "$work/configure.log"
cmake --build "$work/consumer" > "$work/build.log"
mkdir "$work/out"
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:$work/prefix/lib/x86_64-linux-gnu" \
  "$work/consumer/export_one_page" "$work/out/report.htm"
test -f "$work/out/RPT0001.HTM" || { echo "the example wrote no page"; exit 1; }
grep -q "Sales 2026" "$work/out/RPT0001.HTM"
echo "installed package works"
