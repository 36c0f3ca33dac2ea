#!/bin/sh
# train.py export refuses what is not a model of its own, a hostile pickle above all, without
# running any of it and without writing the output; train --init reads the shipped net back
# exactly and refuses a damaged one; a net of another width trains, comes back from --init
# exactly, and the engine scores it as the trainer does.
train=$1/tools/nnue/train.py
net=$1/eval/ostrevanglen.nnue
work=$2
engine=$3
# The trainer runs under Debian's python3-torch, which another python3 on the PATH may hide.
python=
for candidate in python3 /usr/bin/python3; do
    "$candidate" -c "import torch" 2>/dev/null && python=$candidate && break
done
[ -n "$python" ] || exit 77
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
echo "not a model" > text.pt
"$python" - <<'PY' || fail "making the fixtures"
import os, pickle, torch
class Hostile:
    def __reduce__(self):
        return (os.system, ("touch ran-the-pickle",))
pickle.dump(Hostile(), open("hostile.pt", "wb"))
torch.save({"features.weight": torch.zeros(3, 3)}, "small.pt")
torch.save({"features.weight": torch.zeros(769, 256), "stray": torch.zeros(1)}, "stray.pt")
torch.save([torch.zeros(1)], "list.pt")
PY
for model in text hostile small stray list; do
    "$python" "$train" export --model $model.pt --out out.nnue 2>err.txt && fail "$model.pt exported"
    grep -q "is not a model of this trainer" err.txt || fail "$model.pt: $(cat err.txt)"
    grep -q Traceback err.txt && fail "$model.pt: a traceback"
    [ -e out.nnue ] && fail "$model.pt: an output was written"
done
[ -e ran-the-pickle ] && fail "the hostile pickle ran"

# A few records of the older layout, enough for one epoch.
"$python" - <<'PY' || fail "making the records"
import numpy as np
record = np.dtype([("pieces", "<u2", 32), ("score", "<i2"), ("ply", "<u2"), ("side", "u1"), ("result", "u1")])
r = np.zeros(40, dtype=record)
r["pieces"] = 0xFFFF
for i in range(40):
    r["pieces"][i][:3] = [5 << 6 | 4, 11 << 6 | 60, 4 << 6 | (8 + i)]
r["ply"] = np.arange(40) % 10
r["side"] = r["ply"] % 2
r["score"], r["result"] = 300, 2
r.tofile("tiny.bin")
PY
# With no learning rate the net must come back byte for byte.
"$python" "$train" train --data tiny.bin --out init.pt --epochs 1 --lr 0 --init "$net" >/dev/null ||
    fail "train --init on the shipped net"
"$python" "$train" export --model init.pt --out back.nnue >/dev/null || fail "export after --init"
cmp -s back.nnue "$net" || fail "the shipped net did not come back from --init unchanged"
head -c 1000 "$net" > short.nnue
"$python" -c "import sys; d = bytearray(open(sys.argv[1], 'rb').read()); d[5000] ^= 1; open('flipped.nnue', 'wb').write(d)" "$net"
for bad in text.pt short.nnue flipped.nnue; do
    rm -f out.pt
    "$python" "$train" train --data tiny.bin --out out.pt --epochs 1 --init $bad 2>err.txt && fail "--init $bad trained"
    grep -q "is not a net of this trainer" err.txt || fail "--init $bad: $(cat err.txt)"
    [ -e out.pt ] && fail "--init $bad: an output was written"
done

# A narrow net: its refusals, its round trip, and the engine's score of the trainer's test positions.
"$python" "$train" train --data tiny.bin --out narrow.pt --epochs 1 --hidden 24 2>err.txt && fail "--hidden 24 trained"
grep -q "a multiple of 16" err.txt || fail "--hidden 24: $(cat err.txt)"
"$python" "$train" train --data tiny.bin --out narrow.pt --epochs 1 --hidden 32 >/dev/null || fail "--hidden 32"
"$python" "$train" export --model narrow.pt --out narrow.nnue --tests narrow.txt --data tiny.bin --count 4 \
    >/dev/null || fail "exporting the narrow net"
"$python" "$train" train --data tiny.bin --out again.pt --epochs 1 --lr 0 --init narrow.nnue --hidden 256 2>err.txt &&
    fail "--init of 32 units with --hidden 256 trained"
grep -q "has 32 hidden units" err.txt || fail "--init with another --hidden: $(cat err.txt)"
"$python" "$train" train --data tiny.bin --out again.pt --epochs 1 --lr 0 --init narrow.nnue >/dev/null ||
    fail "train --init on the narrow net"
"$python" "$train" export --model again.pt --out again.nnue >/dev/null || fail "export after --init of the narrow net"
cmp -s again.nnue narrow.nnue || fail "the narrow net did not come back from --init unchanged"
grep -v '^#' narrow.txt | while IFS=';' read -r fen value; do
    fen=${fen% }
    said=$(printf 'uci\nsetoption name EvalFile value %s\nsetoption name Use NNUE value true\nposition fen %s\neval\nquit\n' \
        "$PWD/narrow.nnue" "$fen" | "$engine" | sed -n 's/^net: .*, \(-*[0-9]*\) for the side to move.*/\1/p')
    [ -n "$said" ] || fail "the engine gave no net score for $fen"
    "$python" -c "import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > 1)" "$said" "$value" ||
        fail "$fen: the engine says $said, the trainer $value"
done || exit 1
echo "train.py: --init, other widths and all refusals pass"
