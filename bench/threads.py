#!/usr/bin/env python3
"""Time to a fixed depth and nodes per second of the full search at 1, 2 and 4 threads, side by side.

    bench/threads.py ENGINE [--depth D] [--threads 1,2,4] [--runs 3] [--positions bench/data/middlegames.txt]

Each middle-game position is searched from a cleared table (ucinewgame) to the depth, the best of
the runs kept; the speed-up is the geometric mean over the positions of the time at one thread over
the time at N threads, and the node rate the total nodes over the total time.
"""
import argparse, math, os, subprocess, sys

def search(engine, threads, position, depth):
    commands = ["uci", "setoption name OwnBook value false", "setoption name Hash value 128",
                f"setoption name Threads value {threads}", "isready", "ucinewgame", f"position {position}",
                f"go depth {depth}"]
    process = subprocess.Popen([engine, "--full"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    process.stdin.write("\n".join(commands) + "\n")
    process.stdin.flush()
    time_ms, nodes = None, None
    for line in process.stdout:
        words = line.split()
        if words[:2] == ["info", "depth"] and "time" in words and "pv" in words and "multipv" not in words[:4]:
            if int(words[2]) == depth:
                time_ms = int(words[words.index("time") + 1])
                nodes = int(words[words.index("nodes") + 1])
        if words and words[0] == "bestmove":
            break
    process.stdin.write("quit\n")
    process.stdin.close()
    process.wait()
    return time_ms, nodes

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--depth", type=int, default=16)
    parser.add_argument("--threads", default="1,2,4")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--positions", default=os.path.join(os.path.dirname(__file__), "data", "middlegames.txt"))
    options = parser.parse_args()
    positions = [line.strip() for line in open(options.positions) if line.strip() and not line.startswith("#")]
    counts = [int(t) for t in options.threads.split(",")]
    best = {t: [] for t in counts}
    for index, position in enumerate(positions):
        row = []
        for t in counts:
            runs = [search(options.engine, t, position, options.depth) for _ in range(options.runs)]
            runs = [r for r in runs if r[0] is not None]
            fastest = min(runs) if runs else (None, None)
            best[t].append(fastest)
            row.append(f"{t} threads {fastest[0]} ms {fastest[1]} nodes")
        print(f"position {index + 1:2d}: " + ", ".join(row), flush=True)
    base = counts[0]
    for t in counts:
        pairs = [(b[0], c[0]) for b, c in zip(best[base], best[t]) if b[0] and c[0]]
        speedup = math.exp(sum(math.log(max(b, 1) / max(c, 1)) for b, c in pairs) / len(pairs))
        total_nodes = sum(c[1] for c in best[t] if c[1])
        total_ms = sum(c[0] for c in best[t] if c[0])
        print(f"{t} threads: time to depth {options.depth} {speedup:.2f} times shorter than at {base} (geometric mean over "
              f"{len(pairs)} positions), {total_nodes * 1000 // max(total_ms, 1)} nodes per second")

if __name__ == "__main__":
    sys.exit(main())
