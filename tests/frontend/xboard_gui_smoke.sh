#!/usr/bin/env bash
# One short game in the real xboard GUI, under a virtual display: the engine against fairymax.
# Passes when the saved PGN ends with a result, names no error and the engine kept its time. Skipped (77) where xboard,
# xvfb-run or fairymax is not installed.
#   xboard_gui_smoke.sh ENGINE   (a command, so "ostrevanglen --full" plays the full mode)
set -u
engine=$1
for tool in /usr/games/xboard /usr/games/fairymax /usr/bin/xvfb-run; do
  [ -x "$tool" ] || { echo "$tool is not installed: skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# xboard interrupts its engines at times; fairymax dies of it, so it runs with the signal ignored
# (the engine ignores it by itself).
cat > "$work/fairymax" <<'SH'
#!/bin/sh
trap '' INT
exec /usr/games/fairymax "$@"
SH
chmod +x "$work/fairymax"
cd "$work"
# xboard reads and saves its settings in ~/.xboardrc, whatever HOME says; a settings file of its
# own, never saved, keeps every run alike and the user's settings untouched.
: > "$work/xboardrc"
# fairymax itself sometimes dies of a segmentation fault under xboard (it never does when driven
# through pipes); such a game proves nothing about this engine and is played again, ten times
# at the most. Any fault on the engine's side fails at once.
for attempt in 1 2 3 4 5 6 7 8 9 10; do
  rm -f "$work/game.pgn"
  timeout 600 xvfb-run -a /usr/games/xboard -ini "$work/xboardrc" -saveSettingsOnExit false -variant knightmate \
    -fcp "$engine" -fd "$work" -scp "$work/fairymax" -sd "$work" \
    -tc 0:10 -mps 40 -mg 1 -sgf "$work/game.pgn" -xponder -autoCallFlag true -popupExitMessage false \
    >"$work/xboard.out" 2>&1
  status=$?
  if [ ! -s "$work/game.pgn" ]; then
    echo "xboard saved no game (status $status):"; cat "$work/xboard.out"; exit 1
  fi
  grep -q 'second chess program' "$work/game.pgn" || break
  echo "attempt $attempt: fairymax died, playing again"
done
cat "$work/game.pgn"
last=$(grep -v '^[[:space:]]*$' "$work/game.pgn" | tail -n 1)
case "$last" in
  *"1-0"|*"0-1"|*"1/2-1/2") ;;
  *) echo "the game does not end with a result: $last"; exit 1 ;;
esac
if grep -q -i -E 'error|illegal' "$work/game.pgn"; then
  echo "the game names an error"; exit 1
fi
# xboard calls a flag as "White's flag fell" or "Black's flag fell".
ours=Black
grep -q '^\[White "Ostrevanglen' "$work/game.pgn" && ours=White
if grep -q "$ours's flag fell" "$work/game.pgn"; then
  echo "the engine lost on time"; exit 1
fi
grep -q 'Ostrevanglen' "$work/game.pgn" || { echo "the engine did not play"; exit 1; }
echo "1 passed, 0 failed"
