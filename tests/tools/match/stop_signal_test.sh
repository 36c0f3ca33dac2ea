#!/bin/sh
# The match tool stopped by SIGTERM in the middle of a game: the game is stopped and not counted,
# the summary is still printed, the PGN moved into place, no engine left running, and the exit
# status is the signal's, as a shell reports it.
#   stop_signal_test.sh MATCH FAKE_ENGINE SCRIPT WORK
set -u
match=$1 fake=$2 work=$4
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# A copy of its own, so that the engines still running can be found by it.
cp "$3" slow.script || exit 1
"$match" --engine cmd="$fake" proto=uci name=Alpha arg="$work/slow.script" \
    --engine cmd="$fake" proto=uci name=Beta arg="$work/slow.script" \
    --tc 40/60 --games 6 --sprt elo0=0 elo1=10 --pgn games.pgn > out.txt 2>&1 &
pid=$!
waited=0
until grep -q '^game 1/' out.txt; do
    sleep 0.1
    waited=$((waited + 1))
    [ $waited -lt 300 ] || { echo "the first game never ended"; kill -9 $pid; exit 1; }
done
kill -TERM $pid
wait $pid
status=$?
cat out.txt
fail() { echo "FAILED: $*"; exit 1; }
[ $status -eq 143 ] || fail "exit status $status, expected 143"
for line in 'game 2/6: Beta - Alpha  \* {stopped: the match was interrupted}' \
    '  not counted: the match was stopped before the game ended' \
    '^Games: 2 of 6, finished 1, not counted 1' \
    '^Stopped by SIGTERM: the games in play are not counted' \
    '^SPRT elo0=0 elo1=10 alpha=0.05 beta=0.05: inconclusive, stopped' \
    '^Alpha vs Beta: 1 wins, 0 draws, 0 losses' '^Faults: 0'; do
    grep -q "$line" out.txt || fail "no line $line"
done
[ -f games.pgn ] && [ ! -e games.pgn.part ] || fail "the PGN was not moved into place"
[ "$(grep -c '^\[Event ' games.pgn)" -eq 1 ] || fail "the PGN should hold the one finished game"
pgrep -f "$work/slow.script" > /dev/null && fail "an engine outlived the match"
echo "stopped cleanly"
