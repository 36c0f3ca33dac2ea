#!/usr/bin/python3
"""Trains the learned evaluation on the self-play records of ostrevanglen-datagen and exports it.

    train.py train --data 'DIR/games-*.bin' --out net.pt [--epochs N] [--hidden H] [--buckets B [--factoriser]]
                   [--log FILE] [--init ostrevanglen.nnue]
    train.py export --model net.pt --out ostrevanglen.nnue [--tests tests/data/nnue-positions.txt --count N]
"""
import argparse
import glob
import json
import math
import os
import struct
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from outputs import refuse_inputs, save_beside  # noqa: E402 (the tools' shared module, one folder up)

INPUTS = 768
PAD = INPUTS  # the feature of an empty slot, its row held at zero (a net of B buckets has it at B * INPUTS)
HIDDEN, MAX_HIDDEN = 256, 512  # the default width and the engine's widest; the engine takes multiples of 16
QA, QB, SCALE = 255, 1024, 400  # as eval/eval.h has them
FEATURE_LIMIT = 3.0  # 32 pieces and the bias stay inside int16 at QA
OUTPUT_LIMIT = 8.0


def takes_width(hidden):
    """Whether the engine takes a net of this many units a side: its vector code takes 16 at a time."""
    return 16 <= hidden <= MAX_HIDDEN and hidden % 16 == 0


MAGIC = b"OSTNNUE1"  # one bucket
MAGIC_BUCKETED = b"OSTNNUE2"  # the bucket count follows the input count
MAX_BUCKETS = 4
# For each bucket count, the bucket of each square as a side sees its own royal piece (its own back
# rank as rank 1), a1 first. The engine's copy is nnue_bucket_tables in eval/nnue.cpp, whose reasons
# it gives; its unit test NnueTest.BucketTablesArePinnedAndTheTrainerAgrees reads these and fails
# when the two differ.
BUCKET_TABLES = [
    (
        "00000000"  # rank 1
        "00000000"  # rank 2
        "00000000"  # rank 3
        "00000000"  # rank 4
        "00000000"  # rank 5
        "00000000"  # rank 6
        "00000000"  # rank 7
        "00000000"  # rank 8
    ),
    (
        "00000000"  # rank 1
        "00000000"  # rank 2
        "11111111"  # rank 3
        "11111111"  # rank 4
        "11111111"  # rank 5
        "11111111"  # rank 6
        "11111111"  # rank 7
        "11111111"  # rank 8
    ),
    (
        "00001111"  # rank 1
        "00001111"  # rank 2
        "22222222"  # rank 3
        "22222222"  # rank 4
        "22222222"  # rank 5
        "22222222"  # rank 6
        "22222222"  # rank 7
        "22222222"  # rank 8
    ),
    (
        "00001111"  # rank 1
        "00001111"  # rank 2
        "22223333"  # rank 3
        "22223333"  # rank 4
        "22223333"  # rank 5
        "22223333"  # rank 6
        "22223333"  # rank 7
        "22223333"  # rank 8
    ),
]
RECORD = np.dtype([("pieces", "<u2", 32), ("score", "<i2"), ("ply", "<u2"), ("side", "u1"), ("result", "u1")])
# The generator's files: this header, then 28-byte records (tools/nnue/record.h). A file without it
# is of the older layout, 70-byte records as RECORD.
PACKED_MAGIC = b"OSTDAT28"
PACKED = np.dtype([("occupied", "<u8"), ("pieces", "u1", 16), ("score", "<i2"), ("info", "<u2")])


def unpack(packed, chunk=1 << 20):
    """Packed records as RECORD: the pieces as kind << 6 | square in square order, 0xFFFF for none."""
    out = np.empty(len(packed), dtype=RECORD)
    for start in range(0, len(packed), chunk):
        part = packed[start:start + chunk]
        bits = np.unpackbits(part["occupied"].astype("<u8").view(np.uint8).reshape(-1, 8), axis=1,
                             bitorder="little").astype(bool)
        nibbles = np.empty((len(part), 32), dtype=np.uint16)
        nibbles[:, 0::2] = part["pieces"] & 15
        nibbles[:, 1::2] = part["pieces"] >> 4
        rows, squares = np.nonzero(bits)  # row by row, squares rising: the nibbles' order
        slot = np.arange(len(rows)) - np.repeat(np.cumsum(bits.sum(1)) - bits.sum(1), bits.sum(1))
        pieces = np.full((len(part), 32), 0xFFFF, dtype=np.uint16)
        pieces[rows, slot] = nibbles[rows, slot] << 6 | squares
        chunk_out = out[start:start + chunk]
        chunk_out["pieces"] = pieces
        chunk_out["score"] = part["score"]
        chunk_out["ply"] = part["info"] & 0x1FFF
        chunk_out["side"] = (part["info"] >> 13) & 1
        chunk_out["result"] = part["info"] >> 14
    return out


def read_file(name):
    with open(name, "rb") as f:
        head = f.read(len(PACKED_MAGIC))
    if head == PACKED_MAGIC:
        return unpack(np.fromfile(name, dtype=PACKED, offset=len(PACKED_MAGIC)))
    return np.fromfile(name, dtype=RECORD)


def load_records(pattern):
    """Every record of the files, and a game number for each: a game's plies only grow."""
    records, games, first = [], [], 0
    for name in sorted(glob.glob(pattern)):
        part = read_file(name)
        if not len(part):
            continue
        starts = np.concatenate([[True], part["ply"][1:] <= part["ply"][:-1]])
        number = np.cumsum(starts) - 1 + first
        first = number[-1] + 1
        records.append(part)
        games.append(number)
    if not records:
        sys.exit("no records match " + pattern)
    return np.concatenate(records), np.concatenate(games)


def seen_by_black(features):
    """The same pieces with the colours swapped and the ranks mirrored; empty slots stay empty."""
    kind, square = features >> 6, features & 63
    flipped = ((kind + 6) % 12) * 64 + (square ^ 56)
    return torch.where(features == PAD, features, flipped)


def royal_buckets(white, kind, buckets):
    """Each record's bucket for the side of this royal kind (5 White's, 11 Black's), from its square as
    that side sees it; a record without one is in bucket 0, as the engine has it."""
    table = torch.tensor([int(digit) for digit in BUCKET_TABLES[buckets - 1]])
    royal = (white >> 6) == kind
    square = ((white & 63) * royal).sum(1) ^ (56 if kind == 11 else 0)
    return torch.where(royal.any(1), table[square], torch.zeros_like(square))


def features_of(pieces, side, buckets=1):
    """The side to move's features and the other side's, from the records' pieces: each side's in
    the rows of its bucket, bucket * INPUTS + feature, and empty slots as buckets * INPUTS."""
    white = pieces.long()
    empty = white == 0xFFFF
    white = torch.where(empty, torch.full_like(white, PAD), white)
    black = seen_by_black(white)
    if buckets > 1:
        pad = torch.full_like(white, buckets * INPUTS)
        white_bucket, black_bucket = royal_buckets(white, 5, buckets), royal_buckets(white, 11, buckets)
        white = torch.where(empty, pad, white + INPUTS * white_bucket.unsqueeze(1))
        black = torch.where(empty, pad, black + INPUTS * black_bucket.unsqueeze(1))
    to_move = side.bool().unsqueeze(1)
    return torch.where(to_move, black, white), torch.where(to_move, white, black)


class Net(torch.nn.Module):
    """With a factoriser, one more set of INPUTS rows is added to every bucket's: what the buckets share
    is learnt from all the data, and each bucket's own rows learn only how it differs."""

    def __init__(self, buckets=1, factoriser=False, hidden=HIDDEN):
        super().__init__()
        self.buckets, self.pad, self.hidden = buckets, buckets * INPUTS, hidden
        self.features = torch.nn.EmbeddingBag(self.pad + 1, hidden, mode="sum", padding_idx=self.pad)
        self.feature_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.output = torch.nn.Linear(2 * hidden, 1)
        torch.nn.init.normal_(self.features.weight, std=0.05)
        with torch.no_grad():
            self.features.weight[self.pad].zero_()
        torch.nn.init.normal_(self.output.weight, std=0.05)
        torch.nn.init.zeros_(self.output.bias)
        self.factor = None
        if factoriser:
            # Every bucket starts as the same net: the shared rows at random, the buckets' at zero.
            self.factor = torch.nn.EmbeddingBag(INPUTS + 1, hidden, mode="sum", padding_idx=INPUTS)
            torch.nn.init.normal_(self.factor.weight, std=0.05)
            with torch.no_grad():
                self.factor.weight[INPUTS].zero_()
                self.features.weight.zero_()

    def transform(self, features):
        units = self.features(features)
        if self.factor is not None:
            shared = torch.where(features == self.pad, torch.full_like(features, INPUTS), features % INPUTS)
            units = units + self.factor(shared)
        return torch.clamp(units + self.feature_bias, 0.0, 1.0)

    def forward(self, mine, theirs):
        a, b = self.transform(mine), self.transform(theirs)
        return self.output(torch.cat([a, b], dim=1)).squeeze(1)  # centipawns / SCALE

    def clip(self):
        with torch.no_grad():
            if self.factor is None:
                self.features.weight.clamp_(-FEATURE_LIMIT, FEATURE_LIMIT)
            else:
                # The limit holds for the rows the export folds, each bucket's plus the shared ones.
                self.factor.weight.clamp_(-FEATURE_LIMIT, FEATURE_LIMIT)
                shared = self.factor.weight[:INPUTS]
                rows = self.features.weight[:self.pad].view(self.buckets, INPUTS, self.hidden)
                rows.copy_(torch.max(torch.min(rows, FEATURE_LIMIT - shared), -FEATURE_LIMIT - shared))
            self.feature_bias.clamp_(-FEATURE_LIMIT, FEATURE_LIMIT)
            self.output.weight.clamp_(-OUTPUT_LIMIT, OUTPUT_LIMIT)


def results_for_side(records):
    """Each game's result as the side to move scores it: 0, 0.5 or 1."""
    result = records["result"].astype(np.float64) / 2.0
    return np.where(records["side"] == 1, 1.0 - result, result)


def fit_scale(records, low=100.0, high=1500.0, most=2_000_000):
    """The sigmoid's unit in centipawns that best turns the search scores into the games' results
    (least squares, by golden section), from at most `most` records spread over the data."""
    chosen = records[::max(1, len(records) // most)]
    score = np.clip(chosen["score"].astype(np.float64), -4000.0, 4000.0)
    result = results_for_side(chosen)

    def error(unit):
        return float(np.mean((1.0 / (1.0 + np.exp(-score / unit)) - result) ** 2))

    ratio = (math.sqrt(5.0) - 1.0) / 2.0
    a, b = low, high
    c, d = b - ratio * (b - a), a + ratio * (b - a)
    for _ in range(60):
        if error(c) < error(d):
            b, d = d, c
            c = b - ratio * (b - a)
        else:
            a, c = c, d
            d = a + ratio * (b - a)
    return (a + b) / 2.0


def targets(records, blend, scale):
    """The search score as an expected result, blended with the game's result, both for the side to move."""
    score = torch.from_numpy(records["score"].astype(np.float32))
    result = torch.from_numpy(results_for_side(records).astype(np.float32))
    return blend * torch.sigmoid(score / scale) + (1.0 - blend) * result


def batches(count, size, shuffle):
    order = torch.randperm(count) if shuffle else torch.arange(count)
    for start in range(0, count, size):
        yield order[start:start + size]


def loss_over(net, pieces, side, target, scale, size=65536):
    net.eval()
    total = 0.0
    with torch.no_grad():
        for index in batches(len(target), size, False):
            mine, theirs = features_of(pieces[index], side[index], net.buckets)
            predicted = torch.sigmoid(net(mine, theirs) * SCALE / scale)
            total += float(((predicted - target[index]) ** 2).sum())
    net.train()
    return total / len(target)


def train(args):
    if args.factoriser and args.buckets == 1:
        sys.exit("--factoriser shares rows between buckets: it needs --buckets 2 or more")
    if args.hidden is not None and not takes_width(args.hidden):
        sys.exit("--hidden takes a multiple of 16 from 16 to %d, not %d" % (MAX_HIDDEN, args.hidden))
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    refuse_inputs(args.out, glob.glob(args.data) + ([args.init] if args.init else []))
    records, games = load_records(args.data)
    # A tenth of the games, never their positions alone, is held out.
    held = (games * 2654435761 % 2**32) % 10 == 0
    if args.scale == "fit":
        args.scale = fit_scale(records[~held])
    else:
        try:
            args.scale = float(args.scale)
        except ValueError:
            sys.exit("--scale takes centipawns or fit, not " + args.scale)
        if not 10.0 <= args.scale <= 10000.0:
            sys.exit("--scale takes 10 to 10000 centipawns")
    pieces = torch.from_numpy(records["pieces"].astype(np.int32))
    side = torch.from_numpy(records["side"].astype(np.int64))
    target = targets(records, args.blend, args.scale)
    train_index = torch.from_numpy(np.nonzero(~held)[0])
    held_index = torch.from_numpy(np.nonzero(held)[0])
    if args.init:
        if args.factoriser:
            sys.exit("--init starts from an exported net, whose shared rows are folded: it takes no --factoriser")
        net = read_net(args.init)
        if net.buckets != args.buckets:
            sys.exit("%s has %d buckets, not the %d of --buckets" % (args.init, net.buckets, args.buckets))
        if args.hidden is not None and net.hidden != args.hidden:
            sys.exit("%s has %d hidden units, not the %d of --hidden" % (args.init, net.hidden, args.hidden))
    else:
        net = Net(args.buckets, args.factoriser, args.hidden or HIDDEN)
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    schedule = torch.optim.lr_scheduler.StepLR(optimiser, step_size=max(1, args.epochs // 3), gamma=0.3)
    log = open(args.log, "a") if args.log else None
    info = {"records": len(records), "games": int(games[-1]) + 1, "held_out": len(held_index), "hidden": net.hidden,
            "blend": args.blend, "scale": args.scale, "batch": args.batch, "lr": args.lr, "data": args.data,
            "buckets": args.buckets, "factoriser": args.factoriser, "init": args.init}
    print(json.dumps(info), flush=True)
    if log:
        log.write(json.dumps(info) + "\n")
    held_pieces, held_side, held_target = pieces[held_index], side[held_index], target[held_index]
    best = math.inf
    for epoch in range(1, args.epochs + 1):
        start, total, seen = time.time(), 0.0, 0
        for index in batches(len(train_index), args.batch, True):
            rows = train_index[index]
            mine, theirs = features_of(pieces[rows], side[rows], net.buckets)
            predicted = torch.sigmoid(net(mine, theirs) * SCALE / args.scale)
            loss = ((predicted - target[rows]) ** 2).mean()
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            net.clip()
            total += float(loss) * len(rows)
            seen += len(rows)
        schedule.step()
        held_loss = loss_over(net, held_pieces, held_side, held_target, args.scale)
        line = {"epoch": epoch, "train_loss": total / seen, "held_out_loss": held_loss, "seconds": time.time() - start}
        print(json.dumps(line), flush=True)
        if log:
            log.write(json.dumps(line) + "\n")
            log.flush()
        if held_loss < best:
            best = held_loss
            save_beside(args.out, lambda part: torch.save(net.state_dict(), part))


def quantised(net):
    """The integers the engine reads, and the float net they stand for: the shared rows, if any,
    folded into every bucket's."""
    w = net.features.weight.detach().double()[:net.pad]
    if net.factor is not None:
        shared = net.factor.weight.detach().double()[:INPUTS]
        w = (w.view(net.buckets, INPUTS, net.hidden) + shared).view(net.pad, net.hidden)
    q = {
        "feature_weights": torch.round(w * QA).to(torch.int16),
        "feature_bias": torch.round(net.feature_bias.detach().double() * QA).to(torch.int16),
        "output_weights": torch.round(net.output.weight.detach().double().view(2, net.hidden) * QB).to(torch.int16),
        "output_bias": int(round(float(net.output.bias.detach()[0]) * QA * QB)),
    }
    return q, net_of(q, net.buckets, Net(net.buckets, hidden=net.hidden).double())


def net_of(q, buckets, net):
    """Fills net (of that many buckets) with the float weights the integers stand for."""
    pad = buckets * INPUTS
    with torch.no_grad():
        net.features.weight[:pad] = q["feature_weights"].double() / QA
        net.features.weight[pad] = 0.0
        net.feature_bias[:] = q["feature_bias"].double() / QA
        net.output.weight[:] = q["output_weights"].double().view(1, 2 * net.hidden) / QB
        net.output.bias[:] = q["output_bias"] / (QA * QB)
    return net


def fnv1a(data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xFFFFFFFF
    return value


def header(buckets, hidden):
    """One bucket in the first layout, which every engine reads; more in the second."""
    if buckets == 1:
        return MAGIC + struct.pack("<II", hidden, INPUTS)
    return MAGIC_BUCKETED + struct.pack("<III", hidden, INPUTS, buckets)


def write_net(q, name, buckets):
    body = header(buckets, q["feature_weights"].shape[1])
    body += q["feature_weights"].numpy().astype("<i2").tobytes()
    body += q["feature_bias"].numpy().astype("<i2").tobytes()
    body += q["output_weights"].numpy().astype("<i2").tobytes()
    body += struct.pack("<i", q["output_bias"])
    def write(part):
        with open(part, "wb") as out:
            out.write(body + struct.pack("<I", fnv1a(body)))

    save_beside(name, write)


def read_net(name):
    """An exported net as a float net to train on: the integers over their scales, exactly what the
    engine plays, so a few epochs on new data refine it rather than start again."""
    try:
        with open(name, "rb") as f:
            data = f.read(64 << 20)
    except OSError as error:
        sys.exit("cannot read %s: %s" % (name, error.strerror))
    def refuse(why):
        sys.exit("%s is not a net of this trainer (%s)" % (name, why))
    buckets = struct.unpack("<I", data[16:20])[0] if data[:8] == MAGIC_BUCKETED and len(data) >= 20 else 1
    hidden = struct.unpack("<I", data[8:12])[0] if len(data) >= 12 else 0
    shaped = 1 <= buckets <= MAX_BUCKETS and takes_width(hidden)
    head = header(buckets, hidden) if shaped else b""
    if not head or data[:len(head)] != head:
        refuse("not the header of a net of %d inputs, up to %d hidden units in sixteens" % (INPUTS, MAX_HIDDEN))
    rows = buckets * INPUTS
    counts = (rows * hidden, hidden, 2 * hidden)
    size = len(head) + 2 * sum(counts) + 4 + 4
    if len(data) != size:
        refuse("%d bytes where its header makes %d" % (len(data), size))
    if struct.unpack("<I", data[-4:])[0] != fnv1a(data[:-4]):
        refuse("its checksum does not match")
    values = torch.from_numpy(np.frombuffer(data, dtype="<i2", count=sum(counts), offset=len(head)).astype(np.int16))
    weights, bias, output = torch.split(values, counts)
    q = {"feature_weights": weights.view(rows, hidden), "feature_bias": bias, "output_weights": output,
         "output_bias": struct.unpack("<i", data[-8:-4])[0]}
    return net_of(q, buckets, Net(buckets, hidden=hidden))


LETTERS = "pmbrqk"


def fen_of(record):
    cells = [""] * 64
    for code in record["pieces"]:
        if code == 0xFFFF:
            continue
        kind, square = int(code) >> 6, int(code) & 63
        letter = LETTERS[kind % 6]
        cells[square] = letter.upper() if kind < 6 else letter
    ranks = []
    for rank in range(7, -1, -1):
        text, empty = "", 0
        for file in range(8):
            cell = cells[rank * 8 + file]
            if not cell:
                empty += 1
                continue
            if empty:
                text += str(empty)
                empty = 0
            text += cell
        ranks.append(text + (str(empty) if empty else ""))
    return "/".join(ranks) + (" w" if record["side"] == 0 else " b") + " - - 0 1"


def export(args):
    refuse_inputs(args.out, [args.model] + (glob.glob(args.data) if args.data else []))
    if args.tests:
        refuse_inputs(args.tests, [args.model, args.out] + (glob.glob(args.data) if args.data else []))
    # Tensors only: a model file is a pickle, and a full unpickling would run whatever it holds.
    try:
        state = torch.load(args.model, weights_only=True)
    except Exception:
        sys.exit("%s is not a model of this trainer (not a file of tensors alone)" % args.model)
    weight = state.get("features.weight") if isinstance(state, dict) else None
    rows, hidden = weight.shape if isinstance(weight, torch.Tensor) and weight.dim() == 2 else (0, 0)
    if rows < INPUTS + 1 or (rows - 1) % INPUTS or (rows - 1) // INPUTS > MAX_BUCKETS or \
            not takes_width(hidden):
        sys.exit("%s is not a model of this trainer" % args.model)
    net = Net((rows - 1) // INPUTS, "factor.weight" in state, hidden)
    try:
        net.load_state_dict(state)
    except (RuntimeError, TypeError) as error:
        sys.exit("%s is not a model of this trainer (%s)" % (args.model, str(error).splitlines()[0]))
    q, back = quantised(net)
    write_net(q, args.out, net.buckets)
    print("wrote", args.out)
    if not args.tests:
        return
    records, games = load_records(args.data)
    held = np.nonzero((games * 2654435761 % 2**32) % 10 == 0)[0]
    chosen = records[held[np.linspace(0, len(held) - 1, args.count).astype(np.int64)]]
    pieces = torch.from_numpy(chosen["pieces"].astype(np.int32))
    side = torch.from_numpy(chosen["side"].astype(np.int64))
    mine, theirs = features_of(pieces, side, net.buckets)
    with torch.no_grad():
        exact = back(mine, theirs) * SCALE
        raw = net(mine, theirs).double() * SCALE
    print("quantisation: largest change %.2f cp, mean %.3f cp" % (float((exact - raw).abs().max()),
                                                                 float((exact - raw).abs().mean())))
    def write(part):
        with open(part, "w") as out:
            out.write("# FEN ; the trainer's output in centipawns for the side to move, from the exported weights\n")
            for record, value in zip(chosen, exact.tolist()):
                out.write("%s ; %.4f\n" % (fen_of(record), value))

    save_beside(args.tests, write)
    print("wrote", args.tests)


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    t = sub.add_parser("train")
    t.add_argument("--data", required=True)
    t.add_argument("--out", required=True)
    t.add_argument("--epochs", type=int, default=12)
    t.add_argument("--batch", type=int, default=16384)
    t.add_argument("--lr", type=float, default=0.002)
    t.add_argument("--blend", type=float, default=0.75, help="weight of the search score against the result")
    t.add_argument("--scale", default="fit",
                   help="centipawns of the sigmoid's unit, or fit: the unit that best turns the scores into the results")
    t.add_argument("--threads", type=int, default=4)
    t.add_argument("--seed", type=int, default=1)
    t.add_argument("--hidden", type=int, help="units a side, a multiple of 16 up to %d (default %d, or --init's)"
                   % (MAX_HIDDEN, HIDDEN))
    t.add_argument("--buckets", type=int, default=1, choices=range(1, MAX_BUCKETS + 1),
                   help="transformers chosen by each side's royal square (BUCKET_TABLES)")
    t.add_argument("--factoriser", action="store_true",
                   help="train rows shared by every bucket beside each bucket's own, folded in at export")
    t.add_argument("--log")
    t.add_argument("--init", help="an exported net to start from, in place of random weights")
    e = sub.add_parser("export")
    e.add_argument("--model", required=True)
    e.add_argument("--out", required=True)
    e.add_argument("--tests")
    e.add_argument("--data")
    e.add_argument("--count", type=int, default=200)
    args = parser.parse_args()
    train(args) if args.command == "train" else export(args)


if __name__ == "__main__":
    main()
