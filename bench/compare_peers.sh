#!/usr/bin/env bash
# Measures, in one run on one machine: the engine's benchmark, fairymax's nodes per second for a
# depth-9 search of the Knightmate start position, and fairy-stockfish's perft 6 of it.
#   bench/compare_peers.sh [BUILD_DIR]      (a Release build; default build/release)
set -euo pipefail
build=${1:-build/release}
cmake --build "$build" --target ostrevanglen-bench >/dev/null

echo "== ostrevanglen-bench"
"$build/ostrevanglen-bench" | grep -E 'Search total|Perft|Signature'

echo "== fairymax, depth 9 from the start position"
# fairymax leaves at the end of its input, so the input stays open while it thinks.
line=$( (printf 'xboard\nprotover 2\nnew\nvariant knightmate\npost\nsd 9\nst 1000\ngo\n'; sleep 20) |
        timeout 30 /usr/games/fairymax 2>/dev/null | grep -E '^ *9 ' | head -n 1 || true)
echo "$line"
# depth score centiseconds nodes pv...
read -r _ _ centiseconds nodes _ <<<"$line"
echo "fairymax nodes/second: $(( nodes * 100 / (centiseconds > 0 ? centiseconds : 1) ))"

echo "== fairy-stockfish, perft 6 of the start position"
start=$(date +%s%N)
# fairy-stockfish finishes the perft before it reads the end of its input.
result=$(printf 'uci\nsetoption name UCI_Variant value knightmate\nposition startpos\ngo perft 6\n' |
         timeout 120 /usr/games/fairy-stockfish 2>/dev/null | grep -m 1 'Nodes searched' || true)
end=$(date +%s%N)
leaves=${result##* }
echo "$result in $(( (end - start) / 1000000 )) ms: $(( leaves * 1000000000 / (end - start) )) leaves/second"
