#!/bin/bash
# Strength matches in the real xboard GUI under a virtual display, several at once; xboard referees
# (mates, draws, flags) and each opening is played twice with the colours reversed.
#   bench/gui_match.sh OUT_DIR OPENINGS SLICES POSITIONS_PER_SLICE TC MPS FIRST_CMD SECOND_CMD
# TC is xboard's -tc (minutes, or m:ss), MPS its moves per session. Each slice is one xboard playing
# 2 x POSITIONS_PER_SLICE games from its own run of openings; the score is the first engine's.
# FIRST_OPTIONS and SECOND_OPTIONS, when set, are options for each engine: "Name=value,...", sent as
# "option Name=value" after "new" at the start of every game (xboard's -firstOptions would send only
# the options the engine lists in its dialog, and Search Switches is kept out of it).
#   bench/gui_match.sh /tmp/sj bench/openings-random8.fen 6 10 1 40 "$PWD/build/release/ostrevanglen --full" /usr/games/sjaakii
#   FIRST_OPTIONS="Search Switches=-lmr" bench/gui_match.sh /tmp/lmr bench/openings-random8.fen 6 10 0:10 40 \
#     "$PWD/build/release/ostrevanglen --full" "$PWD/build/release/ostrevanglen --full"
set -u
out=$1 openings=$2 slices=$3 per=$4 tc=$5 mps=$6 first=$7 second=$8
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
# fairymax dies of the interrupts xboard sends; it plays with the signal ignored.
cat > "$out/fairymax" <<'SH'
#!/bin/sh
trap '' INT
exec /usr/games/fairymax "$@"
SH
chmod +x "$out/fairymax"
[ "$first" = fairymax ] && first=$out/fairymax
[ "$second" = fairymax ] && second=$out/fairymax
# xboard's start-of-game commands with the options after them; xboard reads the \n in them.
init_string() {  # OPTIONS
  local IFS=, option text='new\nrandom\n'
  for option in $1; do text+="option $option\\n"; done
  printf '%s' "$text"
}
for s in $(seq 0 $((slices - 1))); do
  sed -n "$((s * per + 1)),$((s * per + per))p" "$openings" > "$out/slice$s.fen"
  rm -f "$out/games$s.pgn"
  (cd "$out" && xvfb-run -a /usr/games/xboard -variant knightmate -mg $((per * 2)) -lpf "slice$s.fen" -lpi -2 \
     -tc "$tc" -mps "$mps" -fcp "$first" -fd "$out" -scp "$second" -sd "$out" -sgf "games$s.pgn" -xponder \
     -autoCallFlag true -popupExitMessage false ${FIRST_OPTIONS:+-firstInitString "$(init_string "$FIRST_OPTIONS")"} \
     ${SECOND_OPTIONS:+-secondInitString "$(init_string "$SECOND_OPTIONS")"} > "xboard$s.out" 2>&1) &
done
wait
python3 "$here/score_pgn.py" "$out"/games*.pgn
