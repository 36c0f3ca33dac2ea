#!/bin/sh
# tests/tools/match/fake_engine.sh: a scripted engine for the match tool's scenarios. It speaks
# xboard or UCI, whichever it is greeted in. Its argument is a file of the plies of the game in
# order, blank-separated, and it plays the ones that fall to it; a ply may instead be:
#   crash                 exit at once
#   hang                  never answer
#   resign                resign (xboard)
#   sleep=SECONDS,MOVE    think that long, then play the move
#   claim=RESULT,MOVE     play the move, then claim the result (underscores are spaces)
#   early=RESULT,MOVE     claim the result, then play the move
#   say=TEXT,MOVE         write the line TEXT (underscores are spaces, \0 a NUL), then play the move
#   MOVE/refused          the opponent plays MOVE; this engine answers "Illegal move" to it
set -f
script=$(cat "$1")
ply=0
force=0
uci=0

entry() {
    index=$1
    set -- $script
    [ "$index" -lt "$#" ] || return 0
    shift "$index"
    printf '%s\n' "$1"
}

say() {
    printf '%s\n' "$*"
}

play() {
    e=$(entry "$ply")
    case "$e" in
    crash) exit 3 ;;
    hang) exec sleep 1000 ;;
    resign) say resign; return ;;
    sleep=*) e=${e#sleep=}; sleep "${e%%,*}"; e=${e#*,} ;;
    say=*) e=${e#say=}; printf '%b\n' "$(printf '%s' "${e%%,*}" | tr _ ' ')"; e=${e#*,} ;;
    claim=* | early=*)
        kind=${e%%=*}
        e=${e#*=}
        claim=$(echo "${e%%,*}" | tr _ ' ')
        e=${e#*,}
        [ "$kind" = early ] && say "$claim"
        ;;
    esac
    # A thinking line first, as a search ends: its depth and score are the ply's.
    depth=$((ply % 9 + 1))
    score=$((ply * 3 - 20))
    if [ "$uci" = 1 ]; then
        say "info depth $depth score cp $score nodes 100 pv ${e%/refused}"
        say "bestmove ${e%/refused}"
    else
        say "$depth $score 0 100 ${e%/refused}"
        say "move ${e%/refused}"
    fi
    [ "${kind:-}" = claim ] && say "$claim"
    kind=
    ply=$((ply + 1))
}

received() {
    e=$(entry "$ply")
    case "$e" in
    */refused) say "Illegal move: $1"; return ;;
    esac
    ply=$((ply + 1))
    [ "$force" = 1 ] || play
}

while read -r line; do
    set -- $line
    case "$1" in
    uci) uci=1; say "id name Fake"; say "option name UCI_Variant type combo default chess var knightmate"; say uciok ;;
    isready) say readyok ;;
    position)
        ply=0
        moves=0
        for word in "$@"; do
            [ "$moves" = 1 ] && ply=$((ply + 1))
            [ "$word" = moves ] && moves=1
        done
        ;;
    go) if [ "$uci" = 1 ]; then play; else force=0; play; fi ;;
    protover) say 'feature ping=1 setboard=1 myname="Fake" variants="knightmate" done=1' ;;
    ping) say "pong $2" ;;
    new) ply=0; force=0 ;;
    force) force=1 ;;
    quit) exit 0 ;;
    usermove) received "$2" ;;
    [a-h][1-8][a-h][1-8]*) received "$1" ;;
    esac
done
