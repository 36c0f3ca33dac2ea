#!/bin/bash
# tests/tools/match/xboard_loads_pgn.sh MATCH FAKE SCRIPT: a game the match tool wrote, from a FEN
# and with a comment on every engine move, loads whole in xboard under a virtual display.
#   MATCH the match tool, FAKE the scripted engine, SCRIPT the plies it plays from the FEN below
match=$1 fake=$2 script=$3
[ -x /usr/games/xboard ] && command -v xvfb-run > /dev/null || { echo "xboard or xvfb-run is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

echo 'rmbqkbmr/p1p1pppp/1p1p4/8/7P/5P2/PPPPP1P1/RMBQKBMR w KQkq - 0 3' > "$work/fen.openings"
"$match" --engine cmd="$fake" proto=uci name=Alpha arg="$script" --engine cmd="$fake" proto=uci name=Beta arg="$script" \
  --tc 40/10 --games 1 --openings "$work/fen.openings" --pgn "$work/games.pgn" > "$work/match.txt" 2>&1 ||
  { cat "$work/match.txt"; fail "the match failed"; }
grep -q '^\[FEN "rmbqkbmr/' "$work/games.pgn" || fail "the PGN has no FEN tag with M for the commoner"
moves=$(grep -o '\[%clk ' "$work/games.pgn" | wc -l)
[ "$moves" -gt 20 ] || fail "the PGN has $moves move comments"

# xboard stays open once the game is loaded: it is stopped when its debug file says so.
timeout 60 xvfb-run -a /usr/games/xboard -variant knightmate -ncp -lgf "$work/games.pgn" -lgi 1 -debug \
  -nameOfDebugFile "$work/xboard.debug" > "$work/xboard.txt" 2>&1 &
viewer=$!
for ((i = 0; i < 300; ++i)); do
  grep -q 'LoadGame(): on exit' "$work/xboard.debug" 2> /dev/null && break
  sleep 0.1
done
kill "$viewer" 2> /dev/null
wait "$viewer" 2> /dev/null
grep -q 'LoadGame(): on exit' "$work/xboard.debug" || { cat "$work/xboard.txt"; fail "xboard did not load the game"; }
grep -i 'bad fen\|illegal\|error' "$work/xboard.txt" | grep -v 'Fatal IO error' && fail "xboard refused part of the game"
grep -q 'FEN castling rights' "$work/xboard.debug" || fail "xboard did not take the FEN"
comments=$(grep -c '^Parsed Comment: {.*\[%clk ' "$work/xboard.debug")
[ "$comments" = "$moves" ] || fail "xboard read $comments of the $moves move comments"
grep -q '^Parsed game end: {White mates} 1-0' "$work/xboard.debug" || fail "xboard did not reach the end of the game"
echo "xboard loaded the game from its FEN with all $moves move comments"
