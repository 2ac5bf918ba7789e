# bash completion for velto-export: its options (read from --help), the format names of --list
# after -f (each name of a comma-separated list), and file names (recordings for INPUT).
_velto_export() {
  local cur prev words cword split
  _init_completion -s || return

  case "$prev" in
    -f | --format)
      local formats head=""
      formats="$("${words[0]}" --list 2>/dev/null | while read -r name _; do printf '%s ' "$name"; done) all"
      [[ $cur == *,* ]] && head="${cur%,*},"
      COMPREPLY=($(compgen -P "$head" -W "$formats" -- "${cur##*,}"))
      return
      ;;
    -o | --output | --demo)
      _filedir
      return
      ;;
    -j | --jobs | --set)
      return
      ;;
  esac
  $split && return

  if [[ $cur == -* ]]; then
    local options
    options="$("${words[0]}" --help 2>/dev/null | sed -nE 's/^  (-[^ ]+).*/\1/p' | tr ',' ' ')"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  _filedir '@(json|jsonl)'
} && complete -F _velto_export velto-export
