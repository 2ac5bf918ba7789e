#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks the package as a user meets it: the public
# headers and nothing else under include/, the examples built against it with find_package(VeltoFilters)
# and with pkg-config, each including <velto/...> headers only, and what they write.
# Given the Python module's folder under the prefix and its interpreter, also imports the installed
# module there and exports a page with it.
#   check-install.sh BUILD_DIR SOURCE_DIR PROJECT_VERSION [PYTHON_DIR PYTHON]
set -euo pipefail
build=$1
source=$2
version=$3
python_dir=${4:-}
python=${5:-/usr/bin/python3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "$*" >&2
  exit 1
}
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"
test -x "$prefix/bin/velto-export" || fail "velto-export was not installed"
# Sanitizer builds and builds without help2man make no manual page.
if [ -f "$build/velto-export.1" ]; then
  test -f "$prefix/share/man/man1/velto-export.1" || fail "the manual page was not installed"
fi
test -f "$prefix/share/bash-completion/completions/velto-export" || fail "the bash completion was not installed"

# Exactly the headers include/layers.txt names, flat under include/velto/.
expected=$(grep -v '^#' "$source/include/layers.txt" | awk 'NF { print "velto/" $2 }' | sort)
installed=$(cd "$prefix/include" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$installed" != "$expected" ]; then
  echo "installed headers differ from include/layers.txt (< installed, > listed):" >&2
  diff <(echo "$installed") <(echo "$expected") >&2 || true
  exit 1
fi
# No internal header, whatever the list says: none of the library's folders, none of its internals.
for internal in velto_filter.h byte_cursor.h xref_table.h units.h canvas.h codepage.h report_item.h; do
  test ! -e "$prefix/include/velto/$internal" || fail "internal header $internal was installed"
done

# The examples include the library's public headers only (and the standard library's).
examples=(export_one_page export_recording)
for example in "${examples[@]}"; do
  file=$source/examples/$example.cpp
  if grep -nE '^#include' "$file" | grep -vE '^[0-9]+:#include <(velto/[a-z0-9_]+\.h|[a-z_]+)>$'; then
    fail "$file includes more than <velto/...> and standard headers"
  fi
done

# pkg-config finds the package where it was installed, with the project's version, and nothing
# else: with our .pc file alone on its path, the flags need no other package's .pc file (a
# program that links the shared library needs none of the -dev packages behind it).
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name veltofilters.pc)")
export PKG_CONFIG_LIBDIR=$PKG_CONFIG_PATH
pkg-config --cflags --libs veltofilters > "$work/pkg-config-flags.txt" 2>&1 ||
  fail "pkg-config --cflags --libs veltofilters needs more than its own .pc file: $(cat "$work/pkg-config-flags.txt")"
requires=$(pkg-config --print-requires --print-requires-private veltofilters)
[ -z "$requires" ] || fail "veltofilters.pc requires other packages: $requires"
grep -q '^Description: .*BMP, JPEG and PNG$' "$PKG_CONFIG_PATH/veltofilters.pc" ||
  fail "veltofilters.pc's Description does not list every format: $(grep '^Description' "$PKG_CONFIG_PATH/veltofilters.pc")"
modversion=$(pkg-config --modversion veltofilters)
[ "$modversion" = "$version" ] || fail "pkg-config --modversion veltofilters gives $modversion, the project is $version"
libdir=$(pkg-config --variable=libdir veltofilters)
test -e "$libdir/libveltofilters.so" || fail "pkg-config's libdir $libdir holds no libveltofilters.so"

# Built with CMake and with pkg-config.
cmake -S "$source/tests/install" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DEXAMPLES_DIR="$source/examples" > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/cmake" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
mkdir "$work/pkg-config"
for example in "${examples[@]}"; do
  # shellcheck disable=SC2046  # the flags are words
  c++ -Wall -Wextra -Werror -o "$work/pkg-config/$example" "$source/examples/$example.cpp" \
    $(pkg-config --cflags --libs veltofilters) || fail "$example does not build with pkg-config"
done
# The flags for a static link name libraries the linker finds, even though the library is shared.
# shellcheck disable=SC2046
c++ -o "$work/static-flags" "$source/examples/export_one_page.cpp" \
  $(pkg-config --cflags --libs --static veltofilters) || fail "pkg-config --static names a library the linker cannot find"

# Built as the README says for a prefix the loader does not search: with an rpath, it runs with no
# LD_LIBRARY_PATH; without, it needs one.
# shellcheck disable=SC2046
c++ -o "$work/with-rpath" "$source/examples/export_one_page.cpp" \
  $(pkg-config --cflags --libs veltofilters) -Wl,-rpath,"$(pkg-config --variable=libdir veltofilters)" ||
  fail "export_one_page does not build with an rpath"
mkdir "$work/out-rpath"
env -u LD_LIBRARY_PATH "$work/with-rpath" "$work/out-rpath/report.htm" > /dev/null ||
  fail "the program built with an rpath does not find the library"

# Each build runs and writes what it says it wrote.
export LD_LIBRARY_PATH=$libdir
for how in cmake pkg-config; do
  out=$work/out-$how
  mkdir "$out"
  "$work/$how/export_one_page" "$out/report.htm" > "$out/one_page.txt"
  [ "$(cat "$out/one_page.txt")" = "$out/RPT0001.HTM" ] || fail "$how: export_one_page listed $(cat "$out/one_page.txt")"
  # The literal is UTF-8, the library's default; the page is Windows-1252, as its charset says.
  LC_ALL=C grep -q "Ums$(printf '\xe4')tze 2026" "$out/RPT0001.HTM" || fail "$how: the page holds no run, or not as UTF-8"
  ! grep -q "RPT0002" "$out/RPT0001.HTM" || fail "$how: the one page links to a page that does not exist"
  "$work/$how/export_recording" "$source/examples/invoice.json" "$out/invoice.pdf" > "$out/recording.txt"
  [ "$(cat "$out/recording.txt")" = "$out/invoice.pdf" ] || fail "$how: export_recording listed $(cat "$out/recording.txt")"
  [ "$(head -c 7 "$out/invoice.pdf")" = "%PDF-1." ] || fail "$how: invoice.pdf is no PDF"
  # A recording that cannot be read is an error that names it, not a crash.
  echo '{"pages": [{"runs": [{"x": 1}]}]}' > "$out/bad.json"
  if "$work/$how/export_recording" "$out/bad.json" "$out/bad.pdf" 2> "$out/bad.txt"; then
    fail "$how: export_recording took a bad recording"
  fi
  grep -q "bad.json" "$out/bad.txt" || fail "$how: the error does not name the recording: $(cat "$out/bad.txt")"
done
if [ -n "$python_dir" ]; then
  # Only PYTHONPATH: the module finds the installed library by itself, wherever the prefix is.
  mkdir "$work/out-python"
  (cd "$work/out-python" && env -u LD_LIBRARY_PATH PYTHONPATH="$prefix/$python_dir" "$python" -c '
import sys, veltofilters
assert veltofilters.__file__.startswith(sys.argv[1]), veltofilters.__file__
files = veltofilters.export({"pages": [{"runs": [{"x": 100, "y": 100, "text": "Sales 2026"}]}]}, "rtf")
assert files == ["report.rtf"], files
' "$prefix/$python_dir")
  grep -q "Sales 2026" "$work/out-python/report.rtf" || fail "the installed Python module wrote no RTF"
fi
echo "installed package works (version $version)"
