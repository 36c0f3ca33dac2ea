#!/usr/bin/env bash
# The branching profile end to end on two middle games to depth 8: both engines' thinking lines must
# still parse into a row for every depth, and the comparison must cover both positions. Skipped (77)
# where Fairy-Stockfish or python3 is not installed.
#   branching_test.sh ENGINE SOURCE_DIR
set -u
engine=$1 source=$2
for tool in /usr/games/fairy-stockfish "$(command -v python3)"; do
  [ -n "$tool" ] && [ -x "$tool" ] || { echo "${tool:-python3} is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -2 "$source/bench/data/middlegames.fen" > "$work/two.fen"
python3 "$source/bench/branching.py" --engine "$engine" --positions "$work/two.fen" --depth 8 --jobs 2 \
  --raw "$work/runs.json" > "$work/out.txt" || { cat "$work/out.txt"; echo "branching.py failed"; exit 1; }
cat "$work/out.txt"
# Two per-engine tables and the comparison each have a row for depths 1 to 8 over both positions.
for depth in 1 2 3 4 5 6 7 8; do
  rows=$(grep -c "^| $depth | 2 |" "$work/out.txt")
  [ "$rows" -eq 3 ] || { echo "depth $depth: $rows rows over both positions, not 3"; exit 1; }
done
# The kept lines print the same tables again.
python3 "$source/bench/branching.py" --load "$work/runs.json" | cmp - "$work/out.txt" || { echo "--load differs"; exit 1; }
