#!/usr/bin/env bash
# The manual page renders with man, names every option of --help, and gives every --set key its
# values and default, with examples and the exit statuses; the bash completion completes options,
# the format names of --list after -f (also in a comma-separated list), the keys of --set and their
# values, and file names. The keys are those the command's option setter knows (its message for an
# unknown key lists them): neither the page nor the completion holds a list of its own.
#   tests/cli/manual_and_completion.sh BUILD_DIR SOURCE_DIR MANUAL_PAGE
# MANUAL_PAGE is the built page, or "none" for a build that makes none.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
manual=$3
command=$build/velto-export
fail() { echo "FAIL: $*" >&2; status=1; }
status=0

options=$("$command" --help | sed -nE 's/^  (-[^ ]+).*/\1/p' | tr ',' '\n')
[ -n "$options" ] || fail "no options in --help"
in=$(mktemp)
echo '{"pages": []}' > "$in"
keys=$({ "$command" -f pdf -o /dev/null --set no.such=1 "$in" 2>&1 || true; } | sed -nE 's/.*; the options are //p' | tr -d ',')
rm -f "$in"
[[ " $keys " == *" pdf.author "* && " $keys " == *" png.usefilename "* ]] || fail "no option keys: $keys"
listed=$("$command" --list-options | cut -d' ' -f1 | tr '\n' ' ')
[ "$listed" = "$keys " ] || fail "--list-options lists \"$listed\", the setter knows \"$keys\""
if [ "$manual" != none ]; then
  page=$(MANWIDTH=120 LC_ALL=C.UTF-8 man -l "$manual" 2>&1) || fail "man -l failed: $page"
  grep -q '^NAME' <<< "$page" || fail "the page has no NAME section"
  for option in $options; do
    grep -qF -- "$option" <<< "$page" || fail "the manual page does not mention $option"
  done
  for section in EXAMPLES 'EXIT STATUS' 'RECORDING FORMAT' 'OPTIONS OF --SET'; do
    grep -qx "$section" <<< "$page" || fail "the manual page has no $section section"
  done
  for key in $keys; do
    # The key's own paragraph: the key alone on its line, then its values and default, up to the
    # blank line after it.
    awk -v key="$key" '$1 == key && NF == 1 { inside = 1; next } inside && NF == 0 { exit } inside' <<< "$page" |
      tr '\n' ' ' | grep -q 'default: ' || fail "the manual page gives $key no default"
  done
  expect_default() {  # expect_default KEY TEXT: the paragraph of KEY says TEXT
    grep -A2 -x " *$1" <<< "$page" | tr -s ' \n' ' ' | grep -qF -- "$2" ||
      fail "the manual page's $1: expected \"$2\""
  }
  expect_default bmp.pixelformat "1, 4, 8, 15, 16, 24, 32, device or custom; default: 8."
  expect_default jpeg.usefilename "yes or no (also true, false, on, off, 1, 0); default: no."
  expect_default xls.columns "order or position; default: order."
  expect_default html.prevlinktext "a text; default: the HTML &lt&lt (<<)."
  expect_default pdf.title "a text; default: empty."
fi

# bash-completion is not written for -e and -u.
set +eu
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1091
source "$source/cli/velto-export.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch report.json notes.txt
completes() {  # completes EXPECTED WORD...: the completion of the last word is EXPECTED
  local expected=$1
  shift
  COMP_WORDS=("$command" "$@")
  COMP_CWORD=$#
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _velto_export
  [ "${COMPREPLY[*]}" = "$expected" ] || fail "completing \"$*\": got \"${COMPREPLY[*]}\", expected \"$expected\""
}
p_formats=$("$command" --list | awk '$1 ~ /^p/ { printf "%s%s", sep, $1; sep = " " }')
[[ " $p_formats " == *" pdf "* ]] || fail "--list has no pdf"
completes "$p_formats" -f p
completes "$p_formats" --format p
completes "rtf,pdf" -f rtf,pd
completes "--version" --vers
completes "--output" --out
# bash splits KEY=VALUE at "=" (COMP_WORDBREAKS): completes_value EXPECTED KEY VALUE, the
# completion of VALUE after --set KEY=, with the words as bash hands them over.
completes_value() {
  COMP_WORDS=("$command" --set "$2" = "$3")
  COMP_CWORD=4
  [ -n "$3" ] || { COMP_WORDS=("$command" --set "$2" =); COMP_CWORD=3; }
  COMP_LINE="$command --set $2=$3"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _velto_export
  [ "${COMPREPLY[*]}" = "$1" ] || fail "completing \"--set $2=$3\": got \"${COMPREPLY[*]}\", expected \"$1\""
}
p_keys=$(tr ' ' '\n' <<< "$keys" | grep '^pdf\.a' | sed 's/$/=/' | tr '\n' ' ')
completes "${p_keys% }" --set pdf.a
completes "bmp.pixelformat= bmp.usefilename=" --set bmp.
completes_value "yes no" bmp.usefilename ""
completes_value "yes" JPEG.usefilename y
completes_value "1 15 16" png.pixelformat 1
completes_value "order position" xls.columns ""
completes_value "" pdf.title ""
completes "report.json" rep
completes "notes.txt" -o no
exit $status
