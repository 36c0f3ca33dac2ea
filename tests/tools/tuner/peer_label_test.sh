#!/bin/sh
# peer_label.py end to end against a scripted peer: the side flip, the scale, mates, the letters,
# and the refusals that leave the output alone.
label=$1/tools/tuner/peer_label.py
peer=$1/tests/tools/tuner/fake_uci_peer.sh
work=$2
command -v python3 >/dev/null || exit 77
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
cat > in.txt <<'DATA'
rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 | 0.5 | 12 | g1
# a comment
rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 | 1 | -7 | g2
8/5K2/8/3N4/8/1k6/8/8 w - - 0 1 | 0 | 261 | g3
DATA
cat > want.txt <<'DATA'
rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 | 0.5 | 90 | g1
rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 | 1 | 4000 | g2
8/5K2/8/3N4/8/1k6/8/8 w - - 0 1 | 0 | 90 | g3
DATA
fail() { echo "FAIL: $*"; exit 1; }
python3 "$label" --data in.txt --out out.txt --engine "$peer" --nodes 100 --scale 0.6 --jobs 2 || fail "labelling"
cmp out.txt want.txt || fail "labels differ"
python3 "$label" --data in.txt --out out.txt --engine "$peer" --every 2 || fail "every second line"
[ "$(cut -d'|' -f4 out.txt | tr -d ' \n')" = g1g3 ] || fail "--every 2 keeps the first and third"
echo keep > keep.txt
printf 'not a record\n' > broken.txt
for bad in "--data broken.txt --out keep.txt" "--data in.txt --out keep.txt --engine ./no-such-peer" \
           "--data in.txt --out keep.txt --nodes 0" "--data in.txt --out keep.txt --scale nan"; do
    python3 "$label" --engine "$peer" $bad 2>/dev/null && fail "accepted: $bad"
    [ "$(cat keep.txt)" = keep ] || fail "output touched by: $bad"
done
echo "4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 0.5 | 0 | g4" > silent.txt
python3 "$label" --data silent.txt --out keep.txt --engine "$peer" --timeout 1 2>err.txt && fail "a silent peer"
grep -q "did not answer within 1 s" err.txt || fail "the silent peer's reason: $(cat err.txt)"
[ "$(cat keep.txt)" = keep ] || fail "output touched by a silent peer"
python3 "$label" --data in.txt --out no-such-folder/out.txt --engine "$peer" 2>err.txt && fail "wrote into no folder"
grep -q "cannot write" err.txt || fail "no folder: $(cat err.txt)"
cp in.txt same.txt
python3 "$label" --data same.txt --out same.txt --engine "$peer" 2>/dev/null && fail "wrote over its input"
cmp same.txt in.txt || fail "input changed"
[ -z "$(ls | grep -v '\.txt$')" ] || fail "a temporary file was left: $(ls)"
echo "peer_label: all cases pass"
