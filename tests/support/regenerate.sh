#!/usr/bin/env bash
# Rewrites the expected output of the named transcripts from the engine's current output (times
# masked). Review the diff before committing it.
#   tests/support/regenerate.sh BUILD_DIR tests/transcripts/console/NAME.in ...
set -euo pipefail
build=$(cd "$1" && pwd)
shift
top=$(cd "$(dirname "$0")/../.." && pwd)
for in in "$@"; do
  in=$(cd "$(dirname "$in")" && pwd)/$(basename "$in")
  name=${in%.in}
  args=()
  for fixture in "$top"/tests/data/*.fen "$top"/tests/data/*.pgn "$top"/tests/data/*.bin "$top"/tests/data/*.nnue; do args+=(--fixture "$fixture"); done
  [ -f "$name.ini" ] && args+=(--ini-file "$name.ini")
  if [ -f "$name.args" ]; then for argument in $(cat "$name.args"); do args+=(--arg "$argument"); done; fi
  [ -f "$name.status" ] && args+=(--status "$(cat "$name.status")")
  work=$(mktemp -d)
  : > "$work/empty.out"
  (cd "$work" && "$build/tests/run_transcript" "$build/ostrevanglen" "$in" "$work/empty.out" "${args[@]}" >/dev/null 2>&1 || true)
  mv "$work/empty.out.actual" "$name.out"
  rm -rf "$work"
  echo "wrote $name.out"
done
