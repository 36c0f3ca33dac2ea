# What the xboard GUI tests share; sourced by them, not run.

# fairymax behind a wrapper that ignores SIGINT: xboard interrupts its engines at times and
# fairymax dies of it (the engine ignores it by itself).
write_fairymax_wrapper() {  # PATH
  cat > "$1" <<'SH'
#!/bin/sh
trap '' INT
exec /usr/games/fairymax "$@"
SH
  chmod +x "$1"
}

# Runs COMMAND, which saves a game to PGN, until fairymax lives through the game: fairymax
# sometimes dies of a segmentation fault under xboard (never when driven through pipes), and such
# a game proves nothing about this engine. Returns 1, having said why, when no game was saved.
play_until_fairymax_lives() {  # ATTEMPTS PGN LOG COMMAND...
  local attempts=$1 pgn=$2 log=$3 status attempt
  shift 3
  for ((attempt = 1; attempt <= attempts; ++attempt)); do
    rm -f "$pgn"
    "$@" > "$log" 2>&1
    status=$?
    [ -s "$pgn" ] || { echo "xboard saved no game (status $status):"; cat "$log"; return 1; }
    grep -q 'second chess program' "$pgn" || return 0
    echo "attempt $attempt: fairymax died, playing again"
  done
}

# Says what is wrong with a saved game, if anything: no result at its end, or an error named.
saved_game_fault() {  # PGN
  local last
  last=$(grep -v '^[[:space:]]*$' "$1" | tail -n 1)
  case "$last" in
    *"1-0"|*"0-1"|*"1/2-1/2") ;;
    *) echo "the game does not end with a result: $last"; return ;;
  esac
  grep -q -i -E 'error|illegal' "$1" && echo "the game names an error"
}
