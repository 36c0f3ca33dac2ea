#!/bin/sh
# train.py export refuses what is not a model of its own, a hostile pickle above all, without
# running any of it and without writing the output.
train=$1/tools/nnue/train.py
work=$2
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
echo "train.py export: all refusals pass"
