#!/usr/bin/python3
"""Relabels the tuner's positions with another engine's score, so that a fit learns from a stronger
engine's judgment rather than from its own games only.

    peer_label.py --data IN --out OUT [--engine /usr/games/fairy-stockfish] [--nodes 10000]
                  [--scale 0.6] [--jobs 1] [--every 1] [--timeout 60]

Each `FEN | result | score | game` line of IN gets the UCI engine's score after `go nodes N`, from
White's side, times --scale (the peer's centipawns put into this engine's units), cut to +-4000; a mate
is +-4000. The result and the game stay. --every K keeps every K-th line only; a peer that has not
answered within --timeout seconds fails the run. The peer plays Knightmate (`UCI_Variant
knightmate`), whose letter for the commoner is M where this engine writes N.
"""
import argparse
import math
import multiprocessing
import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from outputs import refuse_inputs, save_beside  # noqa: E402 (the tools' shared module, one folder up)

LIMIT = 4000


class PeerError(Exception):
    pass


class Peer:
    def __init__(self, path, timeout):
        try:
            self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.DEVNULL, text=True, bufsize=1)
        except OSError as error:
            raise PeerError("cannot start %s: %s" % (path, error.strerror))
        self.timeout = timeout
        self.pending = b""
        self.send("uci")
        self.until("uciok")
        self.send("setoption name UCI_Variant value knightmate")
        self.send("setoption name Hash value 16")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        try:
            self.process.stdin.write(line + "\n")
        except OSError:
            raise PeerError("the peer closed its input")

    # A line of the peer's, read from the pipe itself so that a peer that does not answer in time
    # (silent, or talking without end) fails the run instead of hanging it.
    def line(self, deadline):
        fd = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                self.process.kill()
                raise PeerError("the peer did not answer within %g s" % self.timeout)
            chunk = os.read(fd, 65536)
            if not chunk:
                raise PeerError("the peer ended")
            self.pending += chunk
        text, self.pending = self.pending.split(b"\n", 1)
        return text.decode("utf-8", "replace")

    def until(self, word):
        deadline = time.monotonic() + self.timeout
        while not self.line(deadline).startswith(word):
            pass

    # The score from the side to move of the last line that has one, None when no line had it.
    def score(self, fen, nodes):
        self.send("position fen " + fen)
        self.send("go nodes %d" % nodes)
        score = None
        deadline = time.monotonic() + self.timeout
        while True:
            words = self.line(deadline).split()
            if words and words[0] == "bestmove":
                return score
            if words and words[0] == "info" and "score" in words:
                at = words.index("score")
                if at + 2 >= len(words):
                    continue
                kind, value = words[at + 1], words[at + 2]
                try:
                    number = int(value)
                except ValueError:
                    continue
                if kind == "cp":
                    score = ("cp", number)
                elif kind == "mate":
                    score = ("mate", number)

    def close(self):
        try:
            self.send("quit")
            self.process.stdin.close()
        except PeerError:
            pass
        self.process.wait()


def parse(line, number):
    fields = line.rstrip("\n").split(" | ")
    if len(fields) != 4 or len(fields[0].split()) < 2 or fields[0].split()[1] not in ("w", "b"):
        raise PeerError("line %d: expected FEN | result | score | game" % number)
    return fields


def white_score(score, white_to_move, scale):
    kind, value = score
    if kind == "mate":
        mover = LIMIT if value > 0 else -LIMIT
    else:
        mover = max(-LIMIT, min(LIMIT, int(round(value * scale))))
    return mover if white_to_move else -mover


def label_part(job):
    path, engine, nodes, scale, jobs, part, every, timeout = job
    peer = Peer(engine, timeout)
    lines = []
    with open(path, errors="replace") as source:
        kept = 0
        for number, line in enumerate(source, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = parse(line, number)
            kept += 1
            if (kept - 1) % every or ((kept - 1) // every) % jobs != part:
                continue
            fen = fields[0].replace("N", "M").replace("n", "m")
            score = peer.score(fen, nodes)
            if score is None:
                continue
            fields[2] = str(white_score(score, fields[0].split()[1] == "w", scale))
            lines.append((number, " | ".join(fields) + "\n"))
    peer.close()
    return lines


def label_part_safely(job):
    try:
        return label_part(job)
    except PeerError as error:
        return str(error)
    except OSError as error:
        return "cannot read: %s" % error.strerror


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--engine", default="/usr/games/fairy-stockfish")
    parser.add_argument("--nodes", type=int, default=10000)
    parser.add_argument("--scale", type=float, default=0.6)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    if not 1 <= args.nodes <= 100000000:
        parser.error("--nodes must be 1 to 100000000")
    if not (math.isfinite(args.scale) and args.scale > 0):
        parser.error("--scale must be a number above 0")
    if not 1 <= args.jobs <= 256 or args.every < 1:
        parser.error("--jobs must be 1 to 256 and --every 1 or more")
    if not (math.isfinite(args.timeout) and args.timeout > 0):
        parser.error("--timeout must be a number of seconds above 0")
    if not os.path.isfile(args.data):
        sys.exit("%s: not a regular file" % args.data)
    refuse_inputs(args.out, [args.data])

    jobs = [(args.data, args.engine, args.nodes, args.scale, args.jobs, part, args.every, args.timeout)
            for part in range(args.jobs)]
    parts = []
    with multiprocessing.Pool(args.jobs) as pool:
        # The first failure ends the run: the other jobs' work would be thrown away anyway.
        for part in pool.imap_unordered(label_part_safely, jobs):
            if isinstance(part, str):
                pool.terminate()
                sys.exit("%s: %s" % (args.data, part))
            parts.append(part)
    lines = sorted(line for part in parts for line in part)

    def write(part):
        with open(part, "w") as out:
            out.writelines(text for _, text in lines)

    save_beside(args.out, write)
    print("%d positions labelled by %s at %d nodes" % (len(lines), args.engine, args.nodes))


if __name__ == "__main__":
    main()
