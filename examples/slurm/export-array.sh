#!/usr/bin/env bash
#SBATCH --job-name=velto-export
#SBATCH --cpus-per-task=1
#
# Exports a manifest of recordings on a Slurm cluster as a job array.
#
#   sbatch --array=0-19 examples/slurm/export-array.sh MANIFEST OUTDIR FORMATS [OPTION...]
#
# MANIFEST  a text file naming one recording a line (.json or .jsonl; blank lines and lines that
#           begin with # are skipped; a line may end in CR LF, the CR is not part of the name);
#           relative paths are taken from the directory sbatch was run in. Every node must see
#           the recordings and OUTDIR at the same paths. A line is always a recording, never an
#           option, even when it begins with -.
# OUTDIR    the output directory, shared by all tasks: with one format each recording gives
#           OUTDIR/<stem>.<ext>, with several OUTDIR/<format>/<stem>.<ext>, as velto-export
#           writes them. Two recordings of the same stem would write the same files, so a
#           manifest that has them is refused by every task before anything is written; so is,
#           for the formats of page files, one whose stem is another's followed by a number
#           (a and a1: page 10001 of a and page 1 of a1 are both a10001.htm).
# FORMATS   velto-export's -f list: html, css2, rtf, pdf, xls, xlsx, wk1, wq1, bmp, jpeg, png or all,
#           comma-separated.
# OPTION... passed to velto-export as they are, e.g. --set pdf.author=Accounts.
#
# HTML, CSS2, BMP, JPEG and PNG write one file a page, named RPT0001.HTM or IMG0001.bmp unless the
# format's usefilename option is on; as every recording shares OUTDIR, the script turns it on
# for those formats (<stem>0001.htm, <stem>0001.bmp), whatever the size of a task's share. A
# --set among the OPTIONs overrides it.
#
# Sizing the array: task k of an array of N takes the manifest's recordings k, k+N, k+2N, ...
# (counting from 0), so N tasks share it evenly, each with about (recordings / N) inputs. Each
# task runs on --cpus-per-task cores (1 by default), and velto-export uses as many threads
# (-j), so a cluster runs (nodes x cores / cpus-per-task) tasks at once. Choose N at least that
# large, so that every core has work; a few times larger evens out recordings of unequal
# length, while each task still has enough inputs (tens or more) that starting the task costs
# little beside them. For example 8 nodes of 32 cores: --array=0-255 for 256 tasks of one core,
# or --array=0-63 --cpus-per-task=4. The array must be a plain range (0-255, 1-64, 0-255%32 for
# at most 32 at once, 0-254:2); a list of indexes (1,5,7) cannot be shared out evenly.
#
# Each task writes OUTDIR/failures/task-<k>.txt when it ends (task-<k> being its array index):
# one line for each message of a failed recording, the recording and the message separated by a
# tab. The file is empty when all its recordings were exported; a task that has no file did not
# finish (cancelled, timed out, or its node failed). A task exits 0 when all its recordings were
# exported, 2 when one of them was bad (unreadable, or not a recording), else 1 when an export
# failed; `sbatch --wait` returns the largest status of the tasks. What velto-export prints (the
# files written, its messages) goes to the task's output file, slurm-<job>_<k>.out by default.
#
# Environment:
#   VELTO_EXPORT  the command's path (default: velto-export on PATH)
#   TMPDIR        where the task keeps its temporary files (default /tmp)
set -uo pipefail

if [ $# -lt 3 ]; then
  echo "usage: sbatch --array=0-N $0 MANIFEST OUTDIR FORMATS [OPTION...]" >&2
  exit 2
fi
manifest=$1
outdir=$2
formats=$3
shift 3
options=("$@")
command=${VELTO_EXPORT:-velto-export}

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "$0: not a task of a job array: submit it with sbatch --array=..." >&2
  exit 2
fi
step=${SLURM_ARRAY_TASK_STEP:-1}
task=$(((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}) / step))
tasks=${SLURM_ARRAY_TASK_COUNT:-1}

failures_dir=$outdir/failures
mkdir -p "$failures_dir" || exit 1
failures=$failures_dir/task-$SLURM_ARRAY_TASK_ID.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/velto-task.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
: > "$work/failures"

# Written last, so that a task without a failures file is one that did not finish.
finish() {
  mv -f "$work/failures" "$failures"
  exit "$1"
}

# stem FILE: the name without its last extension, as velto-export names its files.
stem() {
  local name=${1##*/}
  if [[ $name == .* && $name != .*.* ]]; then
    printf '%s' "$name"
  else
    printf '%s' "${name%.*}"
  fi
}

# bad_manifest MESSAGE: a manifest that cannot be used fails every task alike.
bad_manifest() {
  printf '%s\t%s\n' "$manifest" "$1" >> "$work/failures"
  echo "$0: $manifest: $1" >&2
  finish 2
}

# This task's share of the manifest: its lines task, task + tasks, task + 2 tasks, ...
if [ -d "$manifest" ]; then bad_manifest "the manifest is a folder: name a file of recordings, one a line"; fi
if [ ! -r "$manifest" ]; then bad_manifest "cannot read the manifest"; fi
# grep: 0 with lines, 1 with none, 2 when the manifest cannot be read.
lines=$(grep -v -e '^[[:space:]]*$' -e '^#' "$manifest" 2> "$work/messages")
if [ $? -gt 1 ]; then bad_manifest "cannot read the manifest: $(head -n 1 "$work/messages")"; fi
all=()
if [ -n "$lines" ]; then mapfile -t all <<< "$lines"; fi
all=("${all[@]%$'\r'}")  # a manifest written with CR LF line ends
inputs=()
# A line "-" is the file of that name, not standard input.
for ((i = task; i < ${#all[@]}; i += tasks)); do
  if [ "${all[i]}" = - ]; then inputs+=(./-); else inputs+=("${all[i]}"); fi
done

# Refuse a manifest whose recordings share a stem (each task checks the whole manifest, so all
# of them refuse it alike, before any writes).
duplicates=$(for input in "${all[@]}"; do stem "$input"; echo; done | sort | uniq -d)
if [ -n "$duplicates" ]; then
  while read -r name; do
    printf '%s\t%s\n' "$manifest" "two or more recordings have the stem \"$name\": they would write the same files" \
      >> "$work/failures"
  done <<< "$duplicates"
  cat "$work/failures" >&2
  finish 2
fi

# The page-file formats name their files after the recording (see above), before the OPTIONs.
several=0
[[ $formats == *,* || ${formats,,} == all ]] && several=1
settings=()
for format in html css2 bmp jpeg png; do
  if [[ ,${formats,,}, == *,$format,* || ${formats,,} == all ]]; then
    settings+=(--set "$format.usefilename=true")
  fi
done

# Page files are <stem><page number, at least four digits>: a stem that is another's followed by a
# number that does not begin with 0 meets it (page 10001 of a and page 1 of a1 are both a10001),
# as velto-export refuses it within one command. Numbers of pages past 2^31 - 1 are not reached.
if [ ${#settings[@]} -gt 0 ]; then
  declare -A recording_of
  for input in "${all[@]}"; do recording_of[$(stem "$input")]=$input; done
  for name in "${!recording_of[@]}"; do
    for ((k = 1; k <= 6 && k < ${#name}; k++)); do
      number=${name: -k}
      shorter=${name:0:${#name}-k}
      [[ $number =~ ^[0-9]+$ ]] || break
      [[ $number == 0* ]] && continue
      page=$((10#$number * 10000 + 1))
      if [ "$page" -le 2147483647 ] && [ -n "${recording_of[$shorter]+set}" ]; then
        printf '%s\t%s\n' "$manifest" "recordings ${recording_of[$shorter]} and ${recording_of[$name]} would both write page files named $name""0001 (page $page of ${recording_of[$shorter]}, page 1 of ${recording_of[$name]}): rename one of them" \
          >> "$work/failures"
      fi
    done
  done
  if [ -s "$work/failures" ]; then
    cat "$work/failures" >&2
    finish 2
  fi
fi
if [ ${#inputs[@]} -eq 0 ]; then finish 0; fi

help=$("$command" --help 2>&1) || {
  printf '%s\t%s\n' "$command" "cannot run velto-export (set VELTO_EXPORT to its path)" >> "$work/failures"
  echo "$help" >&2
  finish 1
}
threads=()
if grep -q -e '--jobs' <<< "$help"; then threads=(-j "${SLURM_CPUS_PER_TASK:-1}"); fi

status=0
# record STATUS: keeps the worst status: 2 (a bad input) over 1 (a failed export) over 0.
record() {
  if [ "$1" -eq 2 ] || { [ "$1" -ne 0 ] && [ "$status" -eq 0 ]; }; then status=$1; fi
}

# export_one INPUT: one recording, its files named as the batch form names them.
# --list shows the extension with its dot (.pdf).
extension=$("$command" --list | awk -v f="${formats,,}" '$1 == f { e = tolower($NF); sub(/^\./, "", e); print e }')
export_one() {
  local input=$1 output=$outdir rc
  if [ "$several" -eq 0 ]; then output=$outdir/$(stem "$input").${extension:-out}; fi
  "$command" -q "${threads[@]}" -f "$formats" -o "$output" "${settings[@]}" "${options[@]}" -- "$input" \
    2> "$work/messages"
  rc=$?
  cat "$work/messages" >&2
  if [ "$rc" -ne 0 ]; then
    while IFS= read -r line; do printf '%s\t%s\n' "$input" "$line"; done < "$work/messages" >> "$work/failures"
  fi
  record "$rc"
}

# Until velto-export takes several inputs (its usage says INPUT...), each recording is its own
# command. With the batch form, one command exports the task's share on its threads; with one
# input it is the single form, where -o names the file.
if grep -q 'INPUT\.\.\.' <<< "$help" && [ ${#inputs[@]} -gt 1 ]; then
  "$command" -q "${threads[@]}" -f "$formats" -o "$outdir" "${settings[@]}" "${options[@]}" -- "${inputs[@]}" \
    2> "$work/messages"
  rc=$?
  cat "$work/messages" >&2
  if [ "$rc" -ne 0 ]; then
    # Each message names its recording (the longest name it holds, as a.json is within
    # data.json); one that names none is kept under the manifest's name.
    while IFS= read -r line; do
      named=""
      for input in "${inputs[@]}"; do
        if [[ $line == *"$input"* && ${#input} -gt ${#named} ]]; then named=$input; fi
      done
      printf '%s\t%s\n' "${named:-$manifest}" "$line"
    done < "$work/messages" >> "$work/failures"
  fi
  record "$rc"
else
  for input in "${inputs[@]}"; do export_one "$input"; done
fi
finish "$status"
