#!/usr/bin/env bash
# Runs a test program on a pseudo-terminal of script(1), with its exit
# status: under Wine a terminal is what gives a program a console of its
# own. Only standard input stays on the terminal; the program's output is
# kept in a file and shown afterwards, as plain lines rather than the
# console's drawing. Listing the tests needs no console.
#
#   on_terminal.sh COMMAND [ARGS...]
set -euo pipefail
for arg; do
  if [ "$arg" = --gtest_list_tests ]; then exec "$@"; fi
done
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
script -qec "$(printf '%q ' "$@") >$(printf '%q' "$out") 2>&1" /dev/null >/dev/null || status=$?
tr -d '\r' <"$out"
exit $status
