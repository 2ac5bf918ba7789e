#!/usr/bin/env bash
# The README's getting-started paths, tried as a new user tries them, in a copy of the source tree
# with nothing built: `make demo`, then the command's examples as the README writes them, then the
# library built by hand, installed under a prefix of its own and used by a program built with
# pkg-config and an rpath, as the README says.
#   check-getting-started.sh SOURCE JOBS
set -euo pipefail
source=$1
jobs=${2:-2}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "check-getting-started: $*" >&2
  exit 1
}

# A clean tree: the files the repository tracks, as they are now (a clean clone in CI).
tree=$work/velto-filters
mkdir "$tree"
if git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  git -C "$source" ls-files -z | (cd "$source" && xargs -0 tar cf -) | tar xf - -C "$tree"
else
  tar cf - -C "$source" --exclude='./build*' --exclude=./velto-demo . | tar xf - -C "$tree"
fi
cd "$tree"

# make demo: the sample report in every format under velto-demo/, each file's path printed.
make demo JOBS="$jobs" > "$work/demo.log" 2>&1 || { tail -30 "$work/demo.log"; fail "make demo failed"; }
[ -f velto-demo/html/RPT0001.HTM ] || fail "make demo wrote no velto-demo/html/RPT0001.HTM"
grep -qx "velto-demo/html/RPT0001.HTM" "$work/demo.log" || fail "make demo did not print the pages it wrote"
for format in html css2 rtf pdf xls xlsx wk1 wq1 bmp jpeg png; do
  [ -n "$(ls -A "velto-demo/$format" 2>/dev/null)" ] || fail "make demo wrote nothing for $format"
done

# The command's examples, line by line as the README has them, on a recording of its own: the
# invoice as sales.json and as a stream; lp and the producer stand for what the user has.
export PATH=$tree/build:$PATH
mkdir "$work/try" "$work/try/statements"
cp examples/invoice.json "$work/try/sales.json"
cp examples/invoice.json "$work/try/statements/march.json"
cp examples/multilingual.json "$work/try/statements/april.json"
(cd "$work/try" && velto-export --check sales.json > /dev/null) || fail "velto-export --check sales.json failed"
python3 - "$work/try/sales.json" > "$work/try/sales.jsonl" <<'EOF'
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
pages = document.pop("pages")
print(json.dumps(document))
for page in pages:
    print(json.dumps(page))
EOF
lp() { cat > /dev/null; }
producer() { cat sales.jsonl; }
export -f lp producer
examples=$(awk '/^Examples:$/ { want = 1; next } want && /^```sh$/ { inside = 1; next }
                inside && /^```$/ { exit } inside { print }' README.md)
[ -n "$examples" ] || fail "the README's command examples were not found"
while IFS= read -r line; do
  command=${line%%#*}
  (cd "$work/try" && bash -c "set -o pipefail; $command" > "$work/example.log" 2>&1) ||
    { cat "$work/example.log"; fail "the README's example failed: $command"; }
done <<< "$examples"

# The library by hand, installed under a prefix the loader does not search, and the one-page
# example built against it with pkg-config and an rpath.
cmake --build build -j "$jobs" > "$work/build.log" 2>&1 || { tail -30 "$work/build.log"; fail "cmake --build build failed"; }
cmake --install build --prefix "$work/prefix" > "$work/install.log" 2>&1 || { tail -30 "$work/install.log"; fail "cmake --install failed"; }
pc=$(dirname "$(find "$work/prefix" -name veltofilters.pc)")
export PKG_CONFIG_PATH=$pc
# shellcheck disable=SC2046  # the flags are words
c++ -o "$work/export_one_page" examples/export_one_page.cpp $(pkg-config --cflags --libs veltofilters) \
  -Wl,-rpath,"$(pkg-config --variable=libdir veltofilters)" || fail "the one-page example does not build as the README says"
mkdir "$work/one-page"
(cd "$work/one-page" && env -u LD_LIBRARY_PATH "$work/export_one_page" report.htm > listed.txt) ||
  fail "the one-page example does not run"
[ "$(cat "$work/one-page/listed.txt")" = "RPT0001.HTM" ] || fail "the one-page example listed $(cat "$work/one-page/listed.txt")"
echo "check-getting-started: make demo, the README's command examples and the library by hand work"
