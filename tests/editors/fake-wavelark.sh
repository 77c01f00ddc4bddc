#!/usr/bin/env bash
# Stands in for `wavelark --check --diagnostics=gnu -d DIR` in the editor
# tests, with a message of every shape the quickfix list must take (an error
# and a warning at a position, an error of a whole file): insists on being
# called exactly that way, then prints fixtures/check-gnu.txt for DIR and
# fails as a tune with errors does.
here=$(dirname "$0")
if [ "$#" -ne 4 ] || [ "$1" != --check ] || [ "$2" != --diagnostics=gnu ] || [ "$3" != -d ]; then
  printf 'fake-wavelark: unexpected arguments:'
  printf ' [%s]' "$@"
  printf '\n'
  exit 2
fi
while IFS= read -r line; do
  printf '%s\n' "${line//@DIR@/$4}"
done <"$here/fixtures/check-gnu.txt"
exit 1
