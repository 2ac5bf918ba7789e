#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds the README's example against the installed package
# with find_package(VeltoFilters), and runs it. Given the Python module's folder under the prefix
# and its interpreter, also imports the installed module there and exports a page with it.
set -euo pipefail
build=$1
source=$2
python_dir=${3:-}
python=${4:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
test -x "$work/prefix/bin/velto-export" || { echo "velto-export was not installed"; exit 1; }
test -f "$work/prefix/include/velto/core/velto_filter.h" || { echo "headers were not installed"; exit 1; }
cmake -S "$source/tests/install" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DEXAMPLE_SOURCE="$source/examples/export_one_page.cpp" > "$work/configure.log"
cmake --build "$work/consumer" > "$work/build.log"
mkdir "$work/out"
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:$work/prefix/lib/x86_64-linux-gnu" \
  "$work/consumer/export_one_page" "$work/out/report.htm"
test -f "$work/out/RPT0001.HTM" || { echo "the example wrote no page"; exit 1; }
grep -q "Sales 2026" "$work/out/RPT0001.HTM"
if [ -n "$python_dir" ]; then
  # Only PYTHONPATH: the module finds the installed library by itself, wherever the prefix is.
  (cd "$work/out" && env -u LD_LIBRARY_PATH PYTHONPATH="$work/prefix/$python_dir" "$python" -c '
import sys, veltofilters
assert veltofilters.__file__.startswith(sys.argv[1]), veltofilters.__file__
files = veltofilters.export({"pages": [{"runs": [{"x": 100, "y": 100, "text": "Sales 2026"}]}]}, "rtf")
assert files == ["report.rtf"], files
' "$work/prefix/$python_dir")
  grep -q "Sales 2026" "$work/out/report.rtf" || { echo "the installed Python module wrote no RTF"; exit 1; }
fi
echo "installed package works"
