#!/usr/bin/env bash
# The installed bash completion (build/vor.bash-completion, written by vor
# itself) completes commands, options, option values and files.
set -euo pipefail
source "$1"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch spectrum.dat start.json

complete_line() {  # the words of a command line, the last one being completed
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vor
  echo "${COMPREPLY[*]}"
}
expect() {  # expect "WANTED" words...
  local wanted=$1 got
  shift
  got=$(complete_line "$@")
  if [[ $got != "$wanted" ]]; then
    echo "completing '$*': expected '$wanted', got '$got'" >&2
    exit 1
  fi
}
expect "fit" vor fi
expect "series show simulate" vor s
expect "--params" vor fit spectrum.dat --pa
expect "--jobs" vor series --jo
expect "neyman poisson" vor fit --statistic ""
expect "poisson" vor series a.dat --statistic p
expect "start.json" vor fit spectrum.dat --params st
expect "spectrum.dat" vor info sp
expect "--json" vor info --js
echo "bash completion: all cases complete"
