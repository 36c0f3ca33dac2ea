#!/bin/sh
# A UCI peer for peer_label_test.sh: cp 150 when White is to move, mated in 2 when Black is; no score
# at all for a position that still writes the commoner N (the labeller must have made it M); no
# answer at all for the two royal pieces alone on e1 and e8.
side=w
while read -r line; do
    case "$line" in
    uci) echo "id name fake"; echo "uciok" ;;
    isready) echo "readyok" ;;
    "position fen "*)
        set -- $line
        fen=$3
        side=$4 ;;
    go*)
        case "$fen" in
        4k3/8/8/8/8/8/8/4K3) exec sleep 600 ;;
        *[Nn]*) ;;
        *) if [ "$side" = w ]; then echo "info depth 1 score cp 150 pv e2e4"; else echo "info depth 3 score mate -2"; fi ;;
        esac
        echo "bestmove e2e4" ;;
    quit) exit 0 ;;
    esac
done
