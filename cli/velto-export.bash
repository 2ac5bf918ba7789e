# bash completion for velto-export: its options (read from --help), the format names of --list
# after -f (each name of a comma-separated list), the keys of --set and their values (read from the
# command's --list-options, so a new option of a format completes as soon as it is built), and file
# names (recordings for INPUT).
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
    --set)
      # bash splits KEY=VALUE at "=" for its completion (COMP_WORDBREAKS); _init_completion joins
      # the word again, and the reply replaces only the part after the "=".
      local listing key
      listing="$("${words[0]}" --list-options 2>/dev/null)"
      if [[ $cur == *=* ]]; then
        key=${cur%%=*}
        local values
        values="$(while read -r name rest; do [[ ${name,,} == "${key,,}" ]] && printf '%s' "$rest"; done <<< "$listing")"
        COMPREPLY=($(compgen -W "$values" -- "${cur#*=}"))
        [[ $COMP_WORDBREAKS == *=* ]] || COMPREPLY=("${COMPREPLY[@]/#/$key=}")
      else
        COMPREPLY=($(compgen -S = -W "$(while read -r name _; do printf '%s ' "$name"; done <<< "$listing")" -- "$cur"))
        compopt -o nospace 2>/dev/null
      fi
      return
      ;;
    -j | --jobs)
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
