#!/usr/bin/env python3
"""Prints the table of a bench/run.sh run from its work folder.

For every tree and tool: wall time (median over the rounds of hyperfine's times), CPU
time (median of user +
system over the measured runs, from GNU time), entries per second, nanoseconds per
entry, the wall time as a ratio to find, bfs and the floor, and the peak resident
memory: in MB, in bytes per entry and as a ratio to the size of the tool's output.
Then whether each target of zuzozav-cli holds.
"""

import json
import os
import statistics
import sys

TOOLS = ["zuzozav-tab", "zuzozav-padded", "zuzozav-report", "find", "bfs", "floor"]
# zuzozav targets: at most this many times the wall time of find and of the floor,
# and a peak memory of at most this many times the export file.
TARGET_FIND = 0.5
TARGET_FLOOR = 1.5
TARGET_MEMORY = 1.5


def time_lines(path, runs):
    """(wall, cpu, peak KB) of the measured runs: the last `runs` lines of a time file."""
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 4:
                wall, user, system, peak = parts
                rows.append((float(wall), float(user) + float(system), int(peak)))
    return rows[-runs:]


def round_times(work, tag, runs):
    """Each tool's wall times as hyperfine measured them, one per round."""
    times = {tool: [] for tool in TOOLS}
    for round_number in range(1, runs + 1):
        with open(os.path.join(work, tag, f"round{round_number}.json")) as f:
            for result in json.load(f)["results"]:
                times[result["command"]].extend(result["times"])
    return times


def tree_results(work, tag, runs):
    walls = round_times(work, tag, runs)
    out = {}
    for tool in TOOLS:
        rows = time_lines(os.path.join(work, tag, tool + ".time"), runs)
        output = os.path.join(work, tag, tool + ".out")
        out[tool] = {
            "wall": statistics.median(walls[tool]),
            "cpu": statistics.median(r[1] for r in rows),
            "peak": statistics.median(r[2] for r in rows) * 1024,
            "output": os.path.getsize(output) if os.path.exists(output) else 0,
        }
    return out


def print_tree(tag, tree, count, res):
    print(f"\n{tag}: {tree}, {count:,} entries")
    header = ("| Tool | Wall s | CPU s | Entries/s | ns/entry | x find | x bfs | x floor "
              "| Peak MB | Peak B/entry | Peak / output |")
    print(header)
    print("|" + "---|" * (header.count("|") - 1))
    for tool in TOOLS:
        r = res[tool]
        ratio_out = f"{r['peak'] / r['output']:.2f}" if r["output"] else "-"
        print(f"| {tool} | {r['wall']:.3f} | {r['cpu']:.3f} | {count / r['wall']:,.0f} "
              f"| {r['wall'] * 1e9 / count:.0f} | {r['wall'] / res['find']['wall']:.2f} "
              f"| {r['wall'] / res['bfs']['wall']:.2f} | {r['wall'] / res['floor']['wall']:.2f} "
              f"| {r['peak'] / 1e6:.1f} | {r['peak'] / count:.0f} | {ratio_out} |")


def print_targets(tag, res):
    for tool in ["zuzozav-tab", "zuzozav-report"]:
        r = res[tool]
        checks = [
            (f"{r['wall'] / res['find']['wall']:.2f} x find", r["wall"] <= TARGET_FIND * res["find"]["wall"],
             f"<= {TARGET_FIND}"),
            (f"{r['wall'] / res['floor']['wall']:.2f} x floor",
             r["wall"] <= TARGET_FLOOR * res["floor"]["wall"], f"<= {TARGET_FLOOR}"),
            (f"peak {r['peak'] / r['output']:.2f} x export",
             r["peak"] <= TARGET_MEMORY * r["output"], f"<= {TARGET_MEMORY}"),
        ]
        for text, ok, target in checks:
            print(f"  {tag} {tool}: {text} ({target}): {'holds' if ok else 'MISSED'}")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def main():
    work, runs = sys.argv[1], int(sys.argv[2])
    with open(os.path.join(work, "trees.txt")) as f:
        trees = [line.split() for line in f if line.strip()]
    uname = os.uname()
    load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    print(f"Machine: {cpu_model()}, {os.cpu_count()} cores, Linux {uname.release}; "
          f"medians of {runs} rounds after 1 warm-up, hot cache, output to tmpfs; "
          f"load average at the end (1, 5, 15 min): {load}")
    all_results = []
    for tag, tree, count in trees:
        res = tree_results(work, tag, runs)
        all_results.append((tag, res))
        print_tree(tag, tree, int(count), res)
    print("\nTargets:")
    for tag, res in all_results:
        print_targets(tag, res)


if __name__ == "__main__":
    main()
