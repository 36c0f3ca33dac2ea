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
. "$(dirname "$(realpath "$0")")/xboard_gui_common.sh"
write_fairymax_wrapper "$work/fairymax"
cd "$work"
# xboard reads and saves its settings in ~/.xboardrc, whatever HOME says; a settings file of its
# own, never saved, keeps every run alike and the user's settings untouched.
: > "$work/xboardrc"
# Any fault on the engine's side fails at once; a game in which fairymax died is played again.
play_until_fairymax_lives 10 "$work/game.pgn" "$work/xboard.out" \
  timeout 600 xvfb-run -a /usr/games/xboard -ini "$work/xboardrc" -saveSettingsOnExit false -variant knightmate \
    -fcp "$engine" -fd "$work" -scp "$work/fairymax" -sd "$work" \
    -tc 0:10 -mps 40 -mg 1 -sgf "$work/game.pgn" -xponder -autoCallFlag true -popupExitMessage false || exit 1
cat "$work/game.pgn"
fault=$(saved_game_fault "$work/game.pgn")
[ -z "$fault" ] || { echo "$fault"; exit 1; }
# xboard calls a flag as "White's flag fell" or "Black's flag fell".
ours=Black
grep -q '^\[White "Ostrevanglen' "$work/game.pgn" && ours=White
if grep -q "$ours's flag fell" "$work/game.pgn"; then
  echo "the engine lost on time"; exit 1
fi
grep -q 'Ostrevanglen' "$work/game.pgn" || { echo "the engine did not play"; exit 1; }
echo "1 passed, 0 failed"
