#!/usr/bin/env bash
# The manual page renders with man and names every option of --help; the bash completion completes
# options, the format names of --list after -f (also in a comma-separated list) and file names.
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
if [ "$manual" != none ]; then
  page=$(MANWIDTH=120 LC_ALL=C.UTF-8 man -l "$manual" 2>&1) || fail "man -l failed: $page"
  grep -q '^NAME' <<< "$page" || fail "the page has no NAME section"
  for option in $options; do
    grep -qF -- "$option" <<< "$page" || fail "the manual page does not mention $option"
  done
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
completes "report.json" rep
completes "notes.txt" -o no
exit $status
