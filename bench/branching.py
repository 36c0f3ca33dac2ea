#!/usr/bin/env python3
"""Nodes and time to each depth, the effective branching factor and the depth reached in a given time,
for this engine's full search and Fairy-Stockfish, over a file of middle-game positions.

    bench/branching.py [--engine build/release/ostrevanglen] [--peer /usr/games/fairy-stockfish]
                       [--positions bench/data/middlegames.fen] [--movetime 16000 | --depth D]
                       [--cores 5,6,7,8] [--raw runs.json] [--load runs.json]

Each position is searched once by each engine from a cleared table (ucinewgame), one thread, Hash 64,
each engine process pinned to a core of its own, one search per listed core at a time. Only the last
exact line of each depth counts (bound lines are the same depth unfinished). A line that a timed
search prints at the stop may be an unfinished depth, so it does not count either. Per depth the
tables give the median and geometric mean over the positions that completed it, and the effective
branching factor is the geometric mean of nodes(d) / nodes(d-1) over the positions that completed both.
A last table gives, depth by depth, how many times the peer's nodes and time this engine needed.
--raw keeps every run's depth lines in a file, and --load prints the tables again from such a file.
"""
import argparse, json, math, os, queue, shutil, statistics, subprocess, sys, threading, time

ENGINES = ("ostrevanglen", "fairy-stockfish")
BUDGETS_MS = (1000, 4000, 16000)

def setup_commands(name):
    if name == "ostrevanglen":
        return ["setoption name OwnBook value false", "setoption name Threads value 1", "setoption name Hash value 64"]
    return ["setoption name UCI_Variant value knightmate", "setoption name Threads value 1",
            "setoption name Hash value 64"]

def parse_info(words):
    """The figures of one thinking line, or None for a line that does not close a depth."""
    if words[:2] != ["info", "depth"] or "pv" not in words or "nodes" not in words or "time" not in words:
        return None
    if "lowerbound" in words or "upperbound" in words:
        return None
    if "multipv" in words and words[words.index("multipv") + 1] != "1":
        return None
    figures = {"depth": int(words[2]), "nodes": int(words[words.index("nodes") + 1]),
               "time": int(words[words.index("time") + 1])}
    figures["seldepth"] = int(words[words.index("seldepth") + 1]) if "seldepth" in words else figures["depth"]
    return figures

def search(name, command, core, fen, options):
    """One search of one position: its depth lines in order, or an error text."""
    argv = ([shutil.which("taskset") or "taskset", "-c", str(core)] if core is not None else []) + command
    try:
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True)
    except OSError as error:
        return f"cannot start {' '.join(argv)}: {error}"
    go = f"go depth {options.depth}" if options.depth else f"go movetime {options.movetime}"
    limit = time.monotonic() + (options.timeout if options.depth else options.movetime / 1000 + 30)
    killer = threading.Timer(max(1.0, limit - time.monotonic()), process.kill)
    killer.start()
    lines, last, result = {}, None, None
    try:
        process.stdin.write("\n".join(["uci"] + setup_commands(name) + ["isready", "ucinewgame", "isready",
                                                                          f"position fen {fen}", go]) + "\n")
        process.stdin.flush()
        for line in process.stdout:
            words = line.split()
            if words and words[0] == "bestmove":
                result = "done"
                break
            figures = parse_info(words)
            if figures:
                lines[figures["depth"]] = figures
                last = figures["depth"]
        process.stdin.write("quit\n")
        process.stdin.flush()
    except (BrokenPipeError, ValueError):
        pass
    finally:
        killer.cancel()
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        process.wait()
    if result is None:
        return f"{name} gave no bestmove (exit {process.returncode})"
    if not options.depth and last is not None and lines[last]["time"] >= options.movetime * 0.98:
        del lines[last]
    return [lines[d] for d in sorted(lines)]

def run_all(positions, options):
    commands = {"ostrevanglen": [options.engine, "--full"], "fairy-stockfish": [options.peer]}
    jobs = queue.Queue()
    for index, fen in enumerate(positions):
        for name in ENGINES:
            jobs.put((name, index, fen))
    runs = {name: [None] * len(positions) for name in ENGINES}
    guard = threading.Lock()

    def worker(core):
        while True:
            try:
                name, index, fen = jobs.get_nowait()
            except queue.Empty:
                return
            outcome = search(name, commands[name], core, fen, options)
            with guard:
                if isinstance(outcome, str):
                    print(f"position {index + 1}: {outcome}", file=sys.stderr, flush=True)
                else:
                    runs[name][index] = outcome
                    deepest = outcome[-1] if outcome else {"depth": 0, "time": 0}
                    print(f"position {index + 1:2d} {name:15s} depth {deepest['depth']:2d} at {deepest['time']} ms",
                          file=sys.stderr, flush=True)

    cores = options.cores or [None] * max(1, options.jobs)
    workers = [threading.Thread(target=worker, args=(core,)) for core in cores]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join()
    return runs

def geometric_mean(values):
    return math.exp(sum(math.log(max(v, 1)) for v in values) / len(values))

def report(runs, positions, budgets):
    for name in ENGINES:
        done = [run for run in runs[name] if run]
        print(f"\n{name}: {len(done)} of {len(positions)} positions searched")
        if not done:
            continue
        print("| depth | positions | nodes, median | nodes, geometric mean | time ms, median | time ms, geometric mean "
              "| seldepth, median | branching factor (geometric mean) | branching factor of the medians |")
        print("|---|---|---|---|---|---|---|---|---|")
        by_depth = [{line["depth"]: line for line in run} for run in done]
        previous_median = None
        for depth in range(1, max(max(lines) for lines in by_depth if lines) + 1):
            rows = [lines[depth] for lines in by_depth if depth in lines]
            if not rows:
                continue
            nodes = [row["nodes"] for row in rows]
            times = [row["time"] for row in rows]
            ratios = [lines[depth]["nodes"] / max(lines[depth - 1]["nodes"], 1) for lines in by_depth
                      if depth in lines and depth - 1 in lines]
            factor = f"{geometric_mean(ratios):.2f}" if ratios else "-"
            median = statistics.median(nodes)
            of_medians = f"{median / previous_median:.2f}" if previous_median else "-"
            previous_median = median
            print(f"| {depth} | {len(rows)} | {median:,.0f} | {geometric_mean(nodes):,.0f} | {statistics.median(times):,.0f} "
                  f"| {geometric_mean(times):,.0f} | {statistics.median(row['seldepth'] for row in rows):.0f} "
                  f"| {factor} | {of_medians} |")
        everywhere = min(max(lines) if lines else 0 for lines in by_depth)
        spans = [(a, min(a + 6, everywhere)) for a in range(2, everywhere, 6) if min(a + 6, everywhere) > a]
        for low, high in spans:
            growth = geometric_mean([lines[high]["nodes"] / max(lines[low]["nodes"], 1) for lines in by_depth])
            print(f"branching factor from depth {low} to {high}, all positions: {growth ** (1 / (high - low)):.2f}")
        total_nodes = sum(run[-1]["nodes"] for run in done if run)
        total_ms = sum(run[-1]["time"] for run in done if run)
        print(f"\nnodes per second to the last completed depth: {total_nodes * 1000 // max(total_ms, 1):,}")
        for budget in budgets:
            reached = [max([line["depth"] for line in run if line["time"] <= budget] or [0]) for run in done]
            print(f"depth completed within {budget // 1000} s: median {statistics.median(reached):g}, "
                  f"mean {statistics.mean(reached):.1f}, range {min(reached)} to {max(reached)}")

def compare(runs, positions):
    """This engine against the peer, position by position: how many times the nodes and the time to each depth."""
    pairs = [(ours, peer) for ours, peer in zip(*(runs[name] for name in ENGINES)) if ours and peer]
    if not pairs:
        return
    print(f"\n{ENGINES[0]} against {ENGINES[1]}, over the positions both completed the depth in "
          "(geometric means of the ratios)")
    print("| depth | positions | nodes, times the peer's | time, times the peer's |")
    print("|---|---|---|---|")
    tables = [({line["depth"]: line for line in ours}, {line["depth"]: line for line in peer}) for ours, peer in pairs]
    for depth in range(1, max(max(list(ours) + list(peer) + [0]) for ours, peer in tables) + 1):
        both = [(ours[depth], peer[depth]) for ours, peer in tables if depth in ours and depth in peer]
        if both:
            nodes = geometric_mean([1000 * a["nodes"] / max(b["nodes"], 1) for a, b in both]) / 1000
            times = geometric_mean([1000 * max(a["time"], 1) / max(b["time"], 1) for a, b in both]) / 1000
            print(f"| {depth} | {len(both)} | {nodes:.2f} | {times:.2f} |")

def write_beside(path, text):
    """Write the file beside its name and move it into place, so a failed write leaves the old one whole."""
    partial = f"{path}.partial-{os.getpid()}"
    try:
        with open(partial, "w") as out:
            out.write(text)
        os.replace(partial, path)
    except OSError as error:
        print(f"cannot write {path}: {error}", file=sys.stderr)
        try:
            os.unlink(partial)
        except OSError:
            pass
        return 0
    return 1

def read_positions(path):
    positions = []
    with open(path) as source:
        for number, line in enumerate(source, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) < 4 or fields[0].count("/") != 7 or fields[1] not in ("w", "b"):
                raise ValueError(f"{path}:{number}: not a FEN: {line[:60]}")
            positions.append(" ".join(fields[:6]))
    if not positions:
        raise ValueError(f"{path}: no positions")
    return positions

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--engine", default=os.path.join(here, "..", "build", "release", "ostrevanglen"))
    parser.add_argument("--peer", default="/usr/games/fairy-stockfish")
    parser.add_argument("--positions", default=os.path.join(here, "data", "middlegames.fen"))
    parser.add_argument("--movetime", type=int, default=16000, help="milliseconds a position (default 16000)")
    parser.add_argument("--depth", type=int, default=0, help="a fixed depth instead of a fixed time")
    parser.add_argument("--timeout", type=int, default=600, help="seconds before a fixed-depth search is ended")
    parser.add_argument("--cores", default="", help="cores to pin one search each to, such as 5,6,7,8")
    parser.add_argument("--jobs", type=int, default=1, help="searches at a time when no cores are given")
    parser.add_argument("--raw", help="file to keep every run's depth lines in (JSON)")
    parser.add_argument("--load", help="print the tables from a file that --raw wrote, searching nothing")
    options = parser.parse_args()
    if options.movetime <= 0 or options.depth < 0 or options.timeout <= 0 or options.jobs <= 0:
        parser.error("--movetime, --timeout and --jobs must be positive, --depth not negative")
    try:
        options.cores = [int(core) for core in options.cores.split(",") if core.strip()]
    except ValueError:
        parser.error(f"--cores takes numbers separated by commas, not {options.cores!r}")
    if options.load:
        try:
            with open(options.load) as source:
                saved = json.load(source)
            positions, runs, budgets = saved["positions"], saved["runs"], saved["budgets"]
            if set(runs) != set(ENGINES) or any(len(runs[name]) != len(positions) for name in ENGINES):
                raise ValueError("the runs do not match the positions")
            for run in (run for name in ENGINES for run in runs[name] if run is not None):
                if not all(isinstance(line.get(key), int) for line in run for key in ("depth", "nodes", "time", "seldepth")):
                    raise ValueError("a depth line lacks its figures")
            if not all(isinstance(budget, int) and budget > 0 for budget in budgets):
                raise ValueError("the time budgets are not positive whole milliseconds")
        except (OSError, ValueError, KeyError, TypeError, AttributeError) as error:
            print(f"cannot load {options.load}: {error}", file=sys.stderr)
            return 1
        report(runs, positions, budgets)
        compare(runs, positions)
        return 0
    try:
        positions = read_positions(options.positions)
    except (OSError, ValueError) as error:
        print(f"cannot read the positions: {error}", file=sys.stderr)
        return 1
    if options.raw and os.path.abspath(options.raw) == os.path.abspath(options.positions):
        print("--raw would write over the positions", file=sys.stderr)
        return 1
    for program in (options.engine, options.peer):
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            print(f"{program} is not a program this user can run", file=sys.stderr)
            return 1
    budgets = [b for b in BUDGETS_MS if options.depth or b <= options.movetime]
    runs = run_all(positions, options)
    if options.raw and not write_beside(options.raw, json.dumps({"positions": positions, "runs": runs, "budgets": budgets,
                                                                 "movetime": options.movetime, "depth": options.depth})):
        return 1
    report(runs, positions, budgets)
    compare(runs, positions)
    failed = sum(run is None for name in ENGINES for run in runs[name])
    if failed:
        print(f"{failed} searches failed", file=sys.stderr)
    return 1 if failed else 0

if __name__ == "__main__":
    sys.exit(main())
