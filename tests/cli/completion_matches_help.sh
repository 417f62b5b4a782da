#!/usr/bin/env bash
# The bash completion offers every command and every option the program's
# own --help names, and nothing it does not take. Arguments: the program,
# the completion file. bash-completion's helpers are stood in for, so that
# the check needs no completion package.
set -euo pipefail
program=$1
completion=$2

_init_completion() {
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${words[cword]}
    prev=${words[cword - 1]}
}
_filedir() { :; }
complete() { :; }
# shellcheck source=/dev/null
source "$completion"

offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _paramconfig_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

status=0
commands=$("$program" --help | sed -n '/^Commands:/,/^$/p' | awk 'NF && !/^Commands:/ {print $1}' | sort -u)
[ -n "$commands" ] || { echo "no commands in --help"; exit 1; }
first=$(offered paramconfig-cli "" | grep -v '^-' || true)
if [ "$first" != "$commands" ]; then
    echo "commands offered: $(echo $first); --help names: $(echo $commands)"
    status=1
fi
for command in $commands; do
    help_options=$("$program" "$command" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u)
    completed=$(offered paramconfig-cli "$command" "-")
    if [ "$completed" != "$help_options" ]; then
        echo "$command: offered $(echo $completed); --help names $(echo $help_options)"
        status=1
    fi
done
exit $status
