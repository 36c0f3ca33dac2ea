#!/usr/bin/env bash
# Full mode in the real xboard GUI, under a virtual display, driven through xdotool:
#   1. a game against fairymax from a FEN file (-lpf), which reaches the engine through setboard;
#   2. one session at a long clock: analysis from the start (-mode Analysis) with a move typed in
#      while it runs, leaving it with Edit Game, a position typed in Edit Position, Move Now
#      while the engine thinks, then analysis again and xboard's own exit;
#   3. a position loaded into an engine that xboard sets up through edit, not setboard;
#   4. where polyglot is installed, the engine as a UCI engine (-fUCI) behind it, in what chess allows too.
# xboard's debug file shows what crossed the pipe, with milliseconds; the saved PGN shows what
# xboard accepted. The first two check that xboard needs no feature timeout at start-up.
# Skipped (77) where xboard, xvfb-run, xdotool or fairymax is not installed.
#   xboard_gui_full.sh ENGINE
set -u
engine=$(realpath "$1")
for tool in /usr/games/xboard /usr/games/fairymax /usr/bin/xvfb-run /usr/bin/xdotool; do
  [ -x "$tool" ] || { echo "$tool is not installed: skipped"; exit 77; }
done
# The whole script runs under one virtual display.
if [ -z "${GUI_FULL_DISPLAY:-}" ]; then
  GUI_FULL_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
work=$(mktemp -d)
# GUI_FULL_KEEP=1 keeps the debug files and games for a look.
[ -n "${GUI_FULL_KEEP:-}" ] && echo "working in $work" || trap 'rm -rf "$work"' EXIT
cd "$work"
# xboard reads and saves its settings in ~/.xboardrc, whatever HOME says; a settings file of its
# own, never saved, keeps every run alike and the user's settings untouched.
: > "$work/xboardrc"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The engine in full mode, leaving its process id behind so that its end can be checked.
cat > "$work/engine" <<SH
#!/bin/sh
echo \$\$ > "$work/engine.pid"
exec "$engine" --full
SH
chmod +x "$work/engine"
. "$(dirname "$(realpath "$0")")/xboard_gui_common.sh"
write_fairymax_wrapper "$work/fairymax"
common=(-ini "$work/xboardrc" -saveSettingsOnExit false -variant knightmate -fd "$work" -sd "$work" -xponder
  -popupExitMessage false -debug)

# The timestamp (milliseconds) of the first debug line at or after line FROM that matches
# REGEX, and its line number; nothing when there is none.
find_line() {  # FILE FROM REGEX
  awk -v from="$2" -v re="$3" 'NR >= from && $0 ~ re { print $1, NR; exit }' "$1"
}
# Waits up to SECONDS for such a line and prints it as find_line does.
wait_line() {  # FILE FROM REGEX SECONDS
  local found
  for ((i = 0; i < $4 * 10; ++i)); do
    found=$(find_line "$1" "$2" "$3" 2>/dev/null)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}

# feature done=1 answers protover 2 at once, before xboard sends anything but its accepted and
# rejected replies, and xboard goes on at once instead of waiting out its two seconds.
check_start_up() {  # DEBUG-FILE
  awk '
    /^[0-9]+ >first : xboard$/ { start = $1; next }
    start == "" { next }
    /^[0-9]+ <first : feature .*done=1/ { done = $1; next }
    /^[0-9]+ >first : (accepted|rejected) / { next }
    /^[0-9]+ >first : / { next_command = $1; command = $0; exit }
    END {
      if (done == "") { print "no feature done=1 came"; exit 1 }
      if (next_command == "" || next_command < done) { print "xboard went on before feature done=1: " command; exit 1 }
      if (done - start > 1500) { print "feature done=1 came " done - start " ms after protover"; exit 1 }
      if (next_command - done > 500) { print "xboard waited " next_command - done " ms after feature done=1"; exit 1 }
      print "start-up: feature done=1 after " done - start " ms, the next command " next_command - done " ms later"
    }' "$1" || fail "start-up in $(basename "$1")"
}

# Every ping xboard sent was answered, but for one sent with quit: xboard reads no more then.
check_pongs() {  # DEBUG-FILE
  awk '
    / >first : ping [0-9]+$/ { ping[$NF] = $1 }
    / <first : pong [0-9]+$/ { delete ping[$NF] }
    / >first : quit$/ { quit = $1 }
    END { for (n in ping) if (quit == "" || ping[n] < quit - 100) { print "ping " n " had no pong"; bad = 1 }; exit bad }
  ' "$1" || fail "pings in $(basename "$1")"
}

# ---- 1. a game from a FEN file, against fairymax ----
# The commoner is written M, as xboard writes it.
start_fen='r1bqkbmr/pppp1ppp/2m5/4p3/4P3/5M2/PPPP1PPP/RMBQKB1R w KQkq - 0 3'
echo "$start_fen" > "$work/start.fen"
# A game in which fairymax died is played again, five times at the most.
rm -f "$work/game.debug"
play_until_fairymax_lives 5 "$work/game.pgn" "$work/xboard.out" \
  timeout 300 /usr/games/xboard "${common[@]}" -fcp "$work/engine" -scp "$work/fairymax" -lpf "$work/start.fen" \
    -tc 0:10 -mps 40 -mg 1 -adjudicateDrawMoves 60 -autoCallFlag true -sgf "$work/game.pgn" \
    -nameOfDebugFile "$work/game.debug" || exit 1
cat "$work/game.pgn"
fault=$(saved_game_fault "$work/game.pgn")
[ -z "$fault" ] || fail "$fault"
grep -q '^\[White "Ostrevanglen.*full"\]' "$work/game.pgn" || fail "the engine did not play White"
grep -q "^\[FEN \"${start_fen% * *} " "$work/game.pgn" || fail "the PGN does not start from the FEN file"
grep -q "^[0-9]* >first : setboard ${start_fen% * *} " "$work/game.debug" || fail "the engine got no setboard of the FEN file"
grep -q '^[0-9]* <first : move ' "$work/game.debug" || fail "the engine made no move"
check_start_up "$work/game.debug"
check_pongs "$work/game.debug"

# ---- 2. analysis, Edit Position and Move Now, at forty moves in an hour ----
debug="$work/session.debug"
rm -f "$work/engine.pid"
/usr/games/xboard "${common[@]}" -fcp "$work/engine" -lpf "$work/start.fen" -mode Analysis -tc 60 -mps 40 \
  -sgf "$work/session.pgn" -nameOfDebugFile "$debug" > "$work/session.out" 2>&1 &
xboard=$!
# The board window is the visible one that is neither the engine output nor a message.
board_window() {
  local w
  for w in $(xdotool search --onlyvisible --class xboard 2>/dev/null); do
    case "$(xdotool getwindowname "$w" 2>/dev/null)" in [Ee]ngine* | Error*) ;; *) echo "$w"; return 0 ;; esac
  done
  return 1
}
keys() {  # xdotool key arguments, sent to the board window
  local w
  w=$(board_window) || { fail "xboard has no board window"; return 1; }
  xdotool windowfocus --sync "$w" key --delay 50 "$@"
}
type_text() {
  local w
  w=$(board_window) || { fail "xboard has no board window"; return 1; }
  xdotool windowfocus --sync "$w" type --delay 20 "$1"
  xdotool key Return
}
session() {
  local at line exit_at now_at move_at
  at=$(wait_line "$debug" 1 '>first : analyze$' 20) || { fail "xboard sent no analyze"; return; }
  # a. Thinking lines reach xboard while it analyses.
  at=$(wait_line "$debug" "${at#* }" '<first : [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ [a-h][1-8][a-h][1-8]' 10) ||
    { fail "no thinking line reached xboard in analysis"; return; }
  sleep 0.5
  # b. A move typed in while the engine analyses: the analysis starts again from the new position.
  type_text 'd2d4'
  at=$(wait_line "$debug" "${at#* }" '>first : usermove .*d2d4$' 5) || { fail "xboard sent no usermove d2d4 in analysis"; return; }
  at=$(wait_line "$debug" "${at#* }" '<first : 1 -?[0-9]+ [0-9]+ [0-9]+ ' 5) || { fail "the analysis did not start again after d2d4"; return; }
  sleep 0.5
  # c. Edit Game leaves analysis: the engine stops thinking at once.
  keys ctrl+e
  line=$(wait_line "$debug" "${at#* }" '>first : exit$' 5) || { fail "xboard sent no exit"; return; }
  exit_at=${line% *}
  sleep 1
  line=$(awk -v from="${line#* }" 'NR > from && / <first : [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ / { last = $1 } END { print last }' "$debug")
  [ -n "$line" ] && [ $((line - exit_at)) -gt 300 ] && fail "the engine still analysed $((line - exit_at)) ms after exit"
  # d. Edit Position with a FEN typed in, Black to move; the engine plays Black from it.
  keys shift+ctrl+e
  sleep 0.5
  type_text "$edit_fen"
  sleep 0.5
  keys ctrl+b
  line=$(wait_line "$debug" "${at#* }" "^[0-9]+ >first : setboard ${edit_fen% * *} " 5) || { fail "xboard sent no setboard of the edited position"; return; }
  line=$(wait_line "$debug" "${line#* }" '>first : go$' 5) || { fail "xboard sent no go"; return; }
  line=$(wait_line "$debug" "${line#* }" '<first : [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ [a-h]' 5) || { fail "the engine did not think on go"; return; }
  sleep 1
  # e. Move Now: the move comes at once, though the clock allows a minute and a half.
  keys ctrl+m
  line=$(wait_line "$debug" "${line#* }" '>first : \?$' 5) || { fail "xboard sent no ?"; return; }
  now_at=${line% *}
  line=$(wait_line "$debug" "${line#* }" '<first : move ' 5) || { fail "no move came after Move Now"; return; }
  move_at=${line% *}
  echo "Move Now: the move came $((move_at - now_at)) ms after ?"
  [ $((move_at - now_at)) -le 1000 ] || fail "the move came $((move_at - now_at)) ms after Move Now"
  sleep 0.5
  # f. Analysis again, then xboard's own exit in the middle of it.
  keys ctrl+a
  line=$(wait_line "$debug" "${line#* }" '>first : analyze$' 5) || { fail "xboard sent no second analyze"; return; }
  wait_line "$debug" "${line#* }" '<first : [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ [a-h]' 5 > /dev/null ||
    fail "no thinking line in the second analysis"
  keys ctrl+q
}
edit_fen='r1bqkbmr/pppp1ppp/2m5/4p3/3PP3/5M2/PPP2PPP/RMBQKB1R b KQkq - 0 3'
session
for ((i = 0; i < 150; ++i)); do kill -0 "$xboard" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$xboard" 2> /dev/null; then
  fail "xboard did not exit"
  kill "$xboard"
fi
wait "$xboard"
pid=$(cat "$work/engine.pid" 2> /dev/null)
if [ -n "$pid" ]; then
  for ((i = 0; i < 30; ++i)); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2> /dev/null && { fail "the engine outlived xboard"; kill -9 "$pid"; }
fi
grep -v -E '^[0-9]+ <first : [0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ' "$debug" | grep -E '^[0-9]+ [<>]first : ' | sed -n '/setboard/,$p'
cat "$work/session.pgn" 2> /dev/null
# xboard keeps in the game only the moves it found legal: the engine's move must be there.
grep -q "^\[FEN \"${edit_fen% * *} " "$work/session.pgn" 2> /dev/null || fail "the saved game does not start from the edited position"
grep -q -E '^1\. *\.\.\. *[A-Za-h]' "$work/session.pgn" 2> /dev/null || grep -q -E '^1\.\.\. *[A-Za-h]' "$work/session.pgn" 2> /dev/null ||
  fail "the saved game lacks the engine's move from the edited position"
check_start_up "$debug"
check_pongs "$debug"
for file in "$work/game.debug" "$debug"; do
  grep -E '^[0-9]+ <first : (Error|Illegal move|tellusererror)' "$file" && fail "the engine refused a command in $(basename "$file")"
done

# ---- 3. the position through edit, as xboard sends it to an engine without setboard ----
# The engine's feature line is changed on its way to xboard; xboard then makes a dummy move, so
# that Black is to move, and sets the board up with edit.
cat > "$work/engine-edit" <<SH
#!/bin/sh
"$engine" --full | sed -u 's/setboard=1/setboard=0/'
SH
chmod +x "$work/engine-edit"
debug="$work/edit.debug"
echo "$edit_fen" > "$work/black.fen"
/usr/games/xboard "${common[@]}" -fcp "$work/engine-edit" -lpf "$work/black.fen" -mode MachineBlack -tc 60 -mps 40 \
  -sgf "$work/edit.pgn" -nameOfDebugFile "$debug" > "$work/edit.out" 2>&1 &
xboard=$!
if line=$(wait_line "$debug" 1 '>first : edit$' 20); then
  wait_line "$debug" "${line#* }" '>first : go$' 5 > /dev/null || fail "xboard sent no go after edit"
  sleep 1
  keys ctrl+m
  wait_line "$debug" "${line#* }" '<first : move ' 5 > /dev/null || fail "no move from the position set up with edit"
else
  fail "xboard sent no edit"
fi
keys ctrl+q
for ((i = 0; i < 150; ++i)); do kill -0 "$xboard" 2> /dev/null || break; sleep 0.1; done
kill -0 "$xboard" 2> /dev/null && { fail "xboard did not exit after edit"; kill "$xboard"; }
wait "$xboard"
grep -E '^[0-9]+ [<>]first : ' "$debug" | grep -v -E ' (accepted|rejected) |feature |<first : [0-9]+ ' | sed -n '/a2a3/,$p' | tr '\n' ' '
echo
grep -v '^\[' "$work/edit.pgn" 2> /dev/null | grep -E '^1\.'
grep -q "^\[FEN \"${edit_fen% * *} " "$work/edit.pgn" 2> /dev/null || fail "the game set up with edit does not start from its position"
grep -q -E '^1\.\.\. *[A-Za-h]' "$work/edit.pgn" 2> /dev/null || fail "the saved game lacks the engine's move after edit"
grep -E '^[0-9]+ <first : (Error|Illegal move|tellusererror)' "$debug" && fail "the engine refused a command in edit.debug"

# ---- 4. the engine as a UCI engine (-fUCI), which xboard runs behind Debian's polyglot ----
# polyglot keeps a chess board of its own: it announces variants="normal" (xboard shows "Variant
# knightmate not supported" and then leaves out variant, level and post), refuses every royal and
# commoner move and every FEN with an M in it. A position where the royal pieces stand walled in
# by their own pawns and no commoner stands shows what goes through: analysis, Move Now and castling.
if [ -x /usr/games/polyglot ]; then
  # -fUCI runs the engine behind polyglot, which xboard looks for on the PATH, as users have it.
  export PATH="/usr/games:$PATH"
  debug="$work/polyglot.debug"
  echo 'r3k3/ppp1p1pp/3p1p2/8/8/3P1P2/PPP1P1PP/R3K2R w KQq - 0 1' > "$work/walled.fen"
  /usr/games/xboard "${common[@]}" -fcp "$engine" -fUCI -lpf "$work/walled.fen" -mode Analysis \
    -tc 60 -mps 40 -sgf "$work/polyglot.pgn" -nameOfDebugFile "$debug" > "$work/polyglot.out" 2>&1 &
  xboard=$!
  polyglot_session() {
    local line now_at
    line=$(wait_line "$debug" 1 '>first : analyze$' 20) || { fail "xboard sent polyglot no analyze"; return; }
    # Without post the analysis shows itself only in the answers to the "." xboard sends every two seconds.
    line=$(wait_line "$debug" "${line#* }" '<first : stat01: [0-9]+ [1-9][0-9]* [0-9]+' 5) || { fail "no stat01 from polyglot's analysis"; return; }
    keys ctrl+e
    line=$(wait_line "$debug" "${line#* }" '>first : exit$' 5) || { fail "xboard sent polyglot no exit"; return; }
    keys ctrl+w
    line=$(wait_line "$debug" "${line#* }" '>first : go$' 5) || { fail "xboard sent polyglot no go"; return; }
    sleep 1
    keys ctrl+m
    line=$(wait_line "$debug" "${line#* }" '>first : \?$' 5) || { fail "xboard sent polyglot no ?"; return; }
    now_at=${line% *}
    line=$(wait_line "$debug" "${line#* }" '<first : move ' 5) || { fail "no move through polyglot after Move Now"; return; }
    echo "Move Now through polyglot: the move came $((${line% *} - now_at)) ms after ?"
    [ $((${line% *} - now_at)) -le 1000 ] || fail "the move through polyglot came $((${line% *} - now_at)) ms after Move Now"
    keys ctrl+q
  }
  polyglot_session
  for ((i = 0; i < 150; ++i)); do kill -0 "$xboard" 2> /dev/null || break; sleep 0.1; done
  kill -0 "$xboard" 2> /dev/null && { fail "xboard did not exit from polyglot"; kill "$xboard"; }
  wait "$xboard"
  grep -E '^[0-9]+ [<>]first : ' "$debug" | grep -v -E ' (accepted|rejected) |feature option' | sed -n '/setboard/,$p'
  cat "$work/polyglot.pgn" 2> /dev/null
  grep -q -E '^1\. *[a-hKQRBNO]' "$work/polyglot.pgn" 2> /dev/null || fail "the saved game lacks the engine's move through polyglot"
  grep -E '^[0-9]+ <first : .*(Illegal move|resign|Error|tellusererror)' "$debug" && fail "polyglot refused something"
else
  echo "/usr/games/polyglot is not installed: its part is left out"
fi

if [ "$failures" -gt 0 ]; then
  echo "0 passed, $failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
