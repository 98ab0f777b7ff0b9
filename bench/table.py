#!/usr/bin/env python3
"""Prints the tables of a bench/run.sh run from its work folder, and with --readme FILE
writes them into FILE between the results markers.

    bench/table.py WORK [--readme bench/README.md]

For every section (tree) and tool: wall time (median over the rounds of hyperfine's
times), CPU time (median of user + system over the measured runs, from GNU time),
entries per second, nanoseconds per entry, the wall time as a ratio to find, bfs, the
floor and the 8-thread floor, and the peak resident memory: in MB, in bytes per entry
and as a ratio to the size of the tool's output; under each table, zuzozav-cli's default
number of threads beside the best fixed -j. Then whether each target of zuzozav-cli is
met. Each section is measured on 2 cores and on all cores (its tag ends in -2 or -all).
"""

import datetime
import json
import os
import re
import statistics
import sys

BEGIN = "<!-- results: begin (bench/table.py writes this part) -->"
END = "<!-- results: end -->"

# Per section the targets: (tools, reference, limit, cores): each tool's wall time at most
# `limit` times the reference tool's, or (reference "export") its peak memory at most
# `limit` times its own output, or (reference "best-j") at most `limit` times the fastest
# fixed -j; on the sections of those cores ("2", "all", or None for both).
MAIN_TOOLS = ("zuzozav-tab", "zuzozav-report")
DATA_TOOLS = ("zuzozav-jsonl", "zuzozav-csv")
DEFAULT_TOOL = "zuzozav-tab"
FIXED_TOOLS = ("zuzozav-j1", "zuzozav-j2", "zuzozav-j4", "zuzozav-j8", "zuzozav-j16")
TARGETS = {
    "tmpfs": [((DEFAULT_TOOL,), "best-j", 1.1, None), (MAIN_TOOLS, "find", 0.45, "2"),
              (MAIN_TOOLS, "find", 0.4, "all"), (MAIN_TOOLS, "floor", 1.1, None),
              (MAIN_TOOLS, "export", 1.5, None), (DATA_TOOLS, "zuzozav-tab", 1.15, None)],
    "cold": [((DEFAULT_TOOL,), "best-j", 1.1, None), (MAIN_TOOLS, "find", 0.3, None),
             (MAIN_TOOLS, "floor-8", 1.1, None)],
    "slow": [(MAIN_TOOLS, "find", 0.2, None)],
}
RATIO_COLUMNS = ["find", "bfs", "floor", "floor-8"]

TITLES = {
    "tmpfs": "Hot tmpfs tree",
    "usr": "Hot /usr",
    "cold": "Cold tree on disk",
    "slow": "Slow file system",
}


class Section:
    """One tree of a run, as run.sh described it in sections.tsv."""

    def __init__(self, line):
        fields = line.rstrip("\n").split("\t")
        tag, tree, count, fs, rounds, tools, how = fields[:7]
        self.cores = fields[7] if len(fields) > 7 else ""
        self.tag = tag
        # "tmpfs-2" is the tmpfs section on 2 cores.
        self.base, _, self.core_setting = tag.partition("-")
        self.tree = tree
        self.count = int(count)
        self.fs = fs
        self.rounds = int(rounds)
        self.tools = tools.split()
        self.how = how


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


def round_times(work, section):
    """Each tool's wall times as hyperfine measured them, one per round."""
    times = {tool: [] for tool in section.tools}
    for round_number in range(1, section.rounds + 1):
        with open(os.path.join(work, section.tag, f"round{round_number}.json")) as f:
            for result in json.load(f)["results"]:
                times[result["command"]].extend(result["times"])
    return times


def section_results(work, section):
    walls = round_times(work, section)
    out = {}
    for tool in section.tools:
        rows = time_lines(os.path.join(work, section.tag, tool + ".time"), section.rounds)
        output = os.path.join(work, section.tag, tool + ".out")
        out[tool] = {
            "wall": statistics.median(walls[tool]),
            "cpu": statistics.median(r[1] for r in rows),
            "peak": statistics.median(r[2] for r in rows) * 1024,
            "output": os.path.getsize(output) if os.path.exists(output) else 0,
        }
    return out


def best_fixed(res):
    """The fixed -j tool with the least wall time, if any was measured."""
    fixed = [tool for tool in FIXED_TOOLS if tool in res]
    return min(fixed, key=lambda tool: res[tool]["wall"]) if fixed else None


def ratio(res, tool, reference):
    if reference == "best-j":
        best = best_fixed(res)
        return res[tool]["wall"] / res[best]["wall"] if best else None
    if reference == "export":
        output = res[tool]["output"]
        return res[tool]["peak"] / output if output else None
    if reference not in res:
        return None
    return res[tool]["wall"] / res[reference]["wall"]


def text(value, form="{:.2f}"):
    return "-" if value is None else form.format(value)


def section_table(section, res):
    # The work folders' random names say nothing to a reader.
    tree = re.sub(r"zuzozav-bench\.[A-Za-z0-9]+", "zuzozav-bench.*", section.tree)
    rounds = ("the median of 1 round" if section.rounds == 1 else
              f"medians of {section.rounds} rounds")
    cores = f", {section.cores}" if section.cores else ""
    lines = [f"{TITLES.get(section.base, section.base)}{cores}: `{tree}` ({section.fs}), "
             f"{section.count:,} entries; {section.how}; {rounds}.", ""]
    header = (["Tool", "Wall s", "CPU s", "Entries/s", "ns/entry"] +
              [f"x {r}" for r in RATIO_COLUMNS] + ["Peak MB", "Peak B/entry", "Peak / output"])
    lines.append("| " + " | ".join(header) + " |")
    lines.append("|" + "---|" * len(header))
    for tool in section.tools:
        r = res[tool]
        cells = [tool, f"{r['wall']:.3f}", f"{r['cpu']:.3f}", f"{section.count / r['wall']:,.0f}",
                 f"{r['wall'] * 1e9 / section.count:.0f}"]
        cells += [text(ratio(res, tool, ref)) for ref in RATIO_COLUMNS]
        cells += [f"{r['peak'] / 1e6:.1f}", f"{r['peak'] / section.count:.0f}",
                  text(ratio(res, tool, "export"))]
        lines.append("| " + " | ".join(cells) + " |")
    best = best_fixed(res)
    if best and DEFAULT_TOOL in res:
        default = res[DEFAULT_TOOL]["wall"]
        fixed = res[best]["wall"]
        lines += ["", f"Default beside the best fixed -j: {DEFAULT_TOOL} (no -j) {default:.3f} s, "
                      f"best fixed {best} (-j {best.rsplit('j', 1)[1]}) {fixed:.3f} s: "
                      f"{default / fixed:.2f} x."]
    return lines


def target_lines(section, res):
    """One line per target of the section: the measured ratio, the target, met or missed."""
    lines = []
    for tools, reference, limit, cores in TARGETS.get(section.base, []):
        if cores is not None and cores != section.core_setting:
            continue
        for tool in tools:
            if tool not in res:
                continue
            value = ratio(res, tool, reference)
            what = "peak memory" if reference == "export" else "wall"
            shown_reference = "the best fixed -j" if reference == "best-j" else reference
            if value is None:
                verdict = "not measured"
                shown = "-"
            else:
                verdict = "**met**" if value <= limit else "**missed**"
                shown = f"{value:.2f}"
            lines.append(f"- {section.tag}, {tool}: {what} {shown} x {shown_reference} "
                         f"(target <= {limit}): {verdict}")
    return lines


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def memory_gb():
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    return round(int(line.split()[1]) / 1024 / 1024)
    except OSError:
        pass
    return 0


def read_lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line for line in f if line.strip()]


def report(work):
    sections = [Section(line) for line in read_lines(os.path.join(work, "sections.tsv"))]
    notes = [line.strip() for line in read_lines(os.path.join(work, "notes.txt"))]
    seconds = read_lines(os.path.join(work, "seconds.txt"))
    compiler = read_lines(os.path.join(work, "compiler.txt"))
    uname = os.uname()
    load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%a %d %b %Y, %H:%M UTC")
    lines = [f"{now}; {cpu_model()}, {os.cpu_count()} cores, {memory_gb()} GB, "
             f"Linux {uname.release}"
             + (f", {compiler[0].strip()} (Release)" if compiler else "")
             + f"; load average at the end (1, 5, 15 min): {load}"
             + (f"; the run took {int(seconds[0]) / 60:.1f} minutes." if seconds else ".")]
    targets = []
    for section in sections:
        res = section_results(work, section)
        lines += [""] + section_table(section, res)
        targets += target_lines(section, res)
    if targets:
        lines += ["", "Targets (ratios of the medians above):", ""] + targets
    if notes:
        lines += ["", "Not measured in this run:", ""] + [f"- {note}" for note in notes]
    return lines


def write_readme(path, lines):
    with open(path) as f:
        old = f.read()
    begin = old.find(BEGIN)
    end = old.find(END)
    if begin < 0 or end < begin:
        sys.exit(f"table.py: {path} has no results markers ({BEGIN} ... {END})")
    new = old[:begin] + BEGIN + "\n\n" + "\n".join(lines) + "\n\n" + old[end:]
    with open(path, "w") as f:
        f.write(new)


def main():
    args = sys.argv[1:]
    readme = None
    if len(args) == 3 and args[1] == "--readme":
        readme = args[2]
    elif len(args) != 1:
        sys.exit("usage: bench/table.py WORK [--readme README]")
    lines = report(args[0])
    print("\n".join(lines))
    if readme:
        write_readme(readme, lines)


if __name__ == "__main__":
    main()
