#!/bin/bash
# The catalogue library's speed: a synthetic library (zuzozav_make_library, fixed seed) of
# 10,000,000 entries in 1,000 catalogues on a disk-backed folder, searched with
# zuzozav-cli --find for 200 different patterns of 3 or more characters that each match
# 1 to 100 entries, hot page cache and page cache dropped before each query (needs root;
# skipped with a note otherwise); side by side grep -F -i over the same catalogues' JSON
# Lines exports and plocate over a database of the same paths; the library's bytes per
# entry, the search's peak memory (section "search"); the cost of --library when exporting
# the 1M benchmark tree (tmpfs), as a ratio to the export alone, and importing the same
# tree's --format jsonl export, per million entries against that cost, with the peak
# memory of each (section "adding"); two writers to one library started together against
# the two one after the other, for two --library adds of the tree and for two imports of
# one catalogue of 3,000,000 entries, which hold the write lock longer (section "writers");
# and the peak memory of importing one catalogue of 10,000,000 entries (section "peak").
# The catalogues of the last two are --format jsonl exports made by zuzozav_make_library
# --jsonl-only, not trees (a tree of 10,000,000 entries takes too long to make and to walk
# here, and the export's own memory would hide the library's). Prints Markdown.
#
#   bench/library.sh [--entries N] [--catalogues N] [--queries N] [--cold-queries N]
#                    [--grep-queries N] [--tree-entries N] [--rounds N] [--peak-entries N]
#                    [--writer-entries N] [--only SECTIONS] [--keep] [--reuse DIR]
#
# --reuse DIR takes the library, exports and plocate database of an earlier run kept with
# --keep (DIR is its folder under /var/tmp) instead of making them again. --only takes a
# comma-separated list of sections (search,adding,writers,peak; all by default). --rounds
# is the number of measured rounds of the adding and writers sections (default 3; each
# round runs every command once, so a passing load falls on all of them alike).
#
# Builds a Release build in build-bench-release/ (ZUZOZAV_BENCH_BUILD overrides) and works
# under /var/tmp (ZUZOZAV_BENCH_DISK overrides; not a tmpfs) and /dev/shm
# (ZUZOZAV_BENCH_TMPFS). Installs plocate and GNU time from Debian when missing.
set -euo pipefail
export LC_ALL=C.UTF-8

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
entries=10000000
catalogues=1000
queries=200
cold_queries=200
grep_queries=5
tree_entries=1000000
rounds=3
peak_entries=10000000
writer_entries=3000000
only=search,adding,writers,peak
keep=0
reuse=
while [ $# -gt 0 ]; do
    case "$1" in
    --entries) entries=$2; shift 2 ;;
    --catalogues) catalogues=$2; shift 2 ;;
    --queries) queries=$2; shift 2 ;;
    --cold-queries) cold_queries=$2; shift 2 ;;
    --grep-queries) grep_queries=$2; shift 2 ;;
    --tree-entries) tree_entries=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --peak-entries) peak_entries=$2; shift 2 ;;
    --writer-entries) writer_entries=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --reuse) reuse=$2; shift 2 ;;
    *) echo "usage: bench/library.sh [--entries N] [--catalogues N] [--queries N]" \
        "[--cold-queries N] [--grep-queries N] [--tree-entries N] [--rounds N]" \
        "[--peak-entries N] [--writer-entries N] [--only SECTIONS] [--keep] [--reuse DIR]" >&2
        exit 2 ;;
    esac
done
section() { [[ ",$only," == *",$1,"* ]]; }

say() { printf '== %s\n' "$*" >&2; }

missing=()
section search && ! command -v plocate >/dev/null && missing+=(plocate)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
    say "installing ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" \
        >/dev/null || say "could not install ${missing[*]}"
fi

build_dir=${ZUZOZAV_BENCH_BUILD:-$repo/build-bench-release}
say "building Release in $build_dir"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DZUZOZAV_BUILD_UI=OFF \
    -DZUZOZAV_BUILD_TESTS=OFF -DZUZOZAV_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
nice -n 10 cmake --build "$build_dir" -j2 --target zuzozav-cli zuzozav_make_library \
    zuzozav_make_tree >/dev/null
cli=$build_dir/zuzozav-cli

if [ -n "$reuse" ]; then
    disk=$reuse
    keep_disk=1
else
    disk=$(mktemp -d "${ZUZOZAV_BENCH_DISK:-/var/tmp}/zuzozav-library.XXXXXX")
    keep_disk=$keep
fi
shm=$(mktemp -d "${ZUZOZAV_BENCH_TMPFS:-/dev/shm}/zuzozav-library.XXXXXX")
cleanup() {
    [ "$keep_disk" = 1 ] || rm -rf "$disk"
    [ "$keep" = 1 ] || rm -rf "$shm"
}
trap cleanup EXIT
notes=$shm/notes.txt
: >"$notes"
note() { echo "$*" >>"$notes"; say "$*"; }

: >"$shm/search.md"
if section search; then
library=$disk/lib/library.sqlite
if [ -z "$reuse" ]; then
    say "making the library: $entries entries in $catalogues catalogues under $disk"
    start=$(date +%s.%N)
    nice -n 10 "$build_dir/bench/zuzozav_make_library" "$disk/lib" --entries "$entries" \
        --catalogues "$catalogues" 2>/dev/null
    made=$(echo "$(date +%s.%N) - $start" | bc)
    note "library made in $(printf %.0f "$made") s (generator, jsonl and paths included)"
else
    entries=$(wc -l <"$disk/lib/paths.txt")
    note "library, exports and plocate database reused from $disk"
fi

drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
can_drop=1
if ! (echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
    can_drop=0
    note "cold runs skipped: /proc/sys/vm/drop_caches is not writable"
fi

plocate_db=
if [ -n "$reuse" ] && [ -f "$disk/plocate.db" ]; then
    plocate_db=$disk/plocate.db
elif command -v plocate-build >/dev/null; then
    say "building the plocate database"
    start=$(date +%s.%N)
    if nice -n 10 plocate-build -l no --plaintext "$disk/lib/paths.txt" "$disk/plocate.db" 2>/dev/null; then
        note "plocate-build of the same paths: $(printf %.0f "$(echo "$(date +%s.%N) - $start" | bc)") s"
        plocate_db=$disk/plocate.db
    else
        note "plocate-build failed: plocate left out"
    fi
else
    note "plocate is not installed: left out"
fi

export cli library disk shm queries cold_queries grep_queries can_drop plocate_db entries
say "timing the searches"
python3 - <<'PY' >"$shm/search.md"
import os, random, statistics, subprocess, time
cli, library = os.environ["cli"], os.environ["library"]
disk = os.environ["disk"]
queries, cold_n = int(os.environ["queries"]), int(os.environ["cold_queries"])
grep_n, can_drop = int(os.environ["grep_queries"]), os.environ["can_drop"] == "1"
plocate_db, entries = os.environ["plocate_db"], int(os.environ["entries"])
env = dict(os.environ, LC_ALL="C.UTF-8")

def find(pattern):
    return [cli, "--library-file", library, "--find", pattern]

def run(argv):
    # The output is counted as it comes: a pattern of a million matches must not swell
    # this process.
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    lines = 0
    while chunk := child.stdout.read(1 << 16):
        lines += chunk.count(b"\n")
    child.wait()
    return time.perf_counter() - start, lines

def peak_kb(argv):
    # Through GNU time: a child forked from this (larger) process would report this
    # process's resident size as its own peak.
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, env=env).stderr
    return int(out.split()[-1])

def drop():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")

def p99(values):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(0.99 * (len(values) - 1))))]

def ms(seconds):
    return f"{seconds * 1000:.1f}"

# Patterns: distinct, 3 or more characters, each matching 1 to 100 entries; the
# generator's candidates, then more taken the same way from names at random.
def more_candidates():
    rng = random.Random(7)
    paths = os.path.join(disk, "lib", "paths.txt")
    size = os.path.getsize(paths)
    with open(paths, "rb") as f:
        while True:
            f.seek(rng.randrange(size))
            f.readline()
            name = f.readline().rstrip(b"\n").rsplit(b"/", 1)[-1].decode("utf-8", "surrogateescape")
            if len(name) < 4:
                continue
            start = rng.randrange(len(name) - 3)
            yield name[start:start + 4 + rng.randrange(9)]

def candidates():
    for line in open(os.path.join(disk, "lib", "patterns.txt"), encoding="utf-8", errors="surrogateescape"):
        yield line.rstrip("\n")
    yield from more_candidates()

seen, patterns, counts = set(), [], []
for p in candidates():
    if p.startswith("-") or "\\" in p:
        continue
    if len(p) < 3 or p.upper() in seen:
        continue
    seen.add(p.upper())
    _, n = run(find(p))
    if 1 <= n <= 100:
        patterns.append(p)
        counts.append(n)
    if len(patterns) == queries:
        break
rows = []
start = [run([cli, "--version"])[0] for _ in range(20)]
hot = [run(find(p))[0] for p in patterns]
rss = max(peak_kb(find(p)) for p in patterns) / 1024
with open(os.path.join(os.environ["shm"], "patterns-used.txt"), "w", encoding="utf-8",
          errors="surrogateescape") as f:
    f.writelines(p + "\n" for p in patterns)
rows.append(("zuzozav-cli --find, hot", len(hot), statistics.median(hot), p99(hot), max(hot)))
if can_drop:
    cold = []
    for p in patterns[:cold_n]:
        drop()
        cold.append(run(find(p))[0])
    rows.append(("zuzozav-cli --find, cold", len(cold), statistics.median(cold), p99(cold), max(cold)))
jsonl = sorted(os.path.join(disk, "lib", "jsonl", f) for f in os.listdir(os.path.join(disk, "lib", "jsonl")))
grep = lambda p: ["grep", "-F", "-i", "-h", "--", p] + jsonl
run(grep(patterns[0]))
g = [run(grep(p))[0] for p in patterns[:grep_n]]
rows.append(("grep -F -i over the jsonl exports, hot", len(g), statistics.median(g), p99(g), max(g)))
if can_drop:
    g = []
    for p in patterns[:min(grep_n, 3)]:
        drop()
        g.append(run(grep(p))[0])
    rows.append(("grep -F -i over the jsonl exports, cold", len(g), statistics.median(g), p99(g), max(g)))
if plocate_db:
    loc = lambda p: ["plocate", "-d", plocate_db, "-i", "--", p]
    run(loc(patterns[0]))
    h = [run(loc(p))[0] for p in patterns]
    rows.append(("plocate -i, hot", len(h), statistics.median(h), p99(h), max(h)))
    if can_drop:
        c = []
        for p in patterns[:cold_n]:
            drop()
            c.append(run(loc(p))[0])
        rows.append(("plocate -i, cold", len(c), statistics.median(c), p99(c), max(c)))
print(f"{len(patterns)} patterns of 3 or more characters, {min(counts)} to {max(counts)} entries found each (median {statistics.median(counts):.0f}); wall time of the whole process.\n")
print("| Search | Queries | Median ms | p99 ms | Max ms |")
print("|---|---|---|---|---|")
for name, n, med, p, mx in rows:
    print(f"| {name} | {n} | {ms(med)} | {ms(p)} | {ms(mx)} |")
size = os.path.getsize(library)
print(f"\nLibrary: {size:,} bytes, {size / entries:.1f} bytes per entry. "
      f"plocate database: {os.path.getsize(plocate_db) / entries:.1f} bytes per path. " if plocate_db else
      f"\nLibrary: {size:,} bytes, {size / entries:.1f} bytes per entry. ", end="")
print(f"Peak resident memory of a search: {rss:.1f} MB. Starting zuzozav-cli alone"
      f" (--version, hot): median {ms(statistics.median(start))} ms.")
PY
fi

if section adding || section writers; then
    say "making the ${tree_entries}-entry tree"
    "$build_dir/bench/zuzozav_make_tree" "$shm/tree" --entries "$tree_entries" \
        --folders $((tree_entries / 20)) >/dev/null
    : >"$shm/zuzozav.INI"
fi
# One catalogue of N entries as one jsonl export under the disk folder (kept there for
# --reuse): the generator's catalogues of a million entries each (its memory grows with a
# catalogue), one after the other. Prints its path.
one_catalogue_jsonl() {
    local n=$1 file=$disk/big-$1.jsonl part
    if [ ! -f "$file" ]; then
        say "making one catalogue of $n entries as a jsonl export under $disk"
        rm -rf "$disk/big" "$file.part"
        nice -n 10 "$build_dir/bench/zuzozav_make_library" "$disk/big" --entries "$n" \
            --catalogues $(((n + 999999) / 1000000)) --jsonl-only
        for part in "$disk/big/jsonl/"*.jsonl; do
            cat "$part" >>"$file.part" && rm "$part"
        done
        mv "$file.part" "$file"
        rm -rf "$disk/big"
    fi
    echo "$file"
}
big=
section peak && big=$(one_catalogue_jsonl "$peak_entries")
writers_jsonl=
section writers && writers_jsonl=$(one_catalogue_jsonl "$writer_entries")

export cli shm disk rounds big writers_jsonl only
say "timing adding, importing and two writers"
python3 - <<'PY' >"$shm/adding.md"
import os, statistics, subprocess, time
cli, shm, disk, rounds, big, writers_jsonl = (
    os.environ[k] for k in ("cli", "shm", "disk", "rounds", "big", "writers_jsonl"))
rounds, sections = int(rounds), os.environ["only"].split(",")
env = dict(os.environ, LC_ALL="C.UTF-8")
tree, settings = os.path.join(shm, "tree"), os.path.join(shm, "zuzozav.INI")
library = os.path.join(shm, "lib.sqlite")

def remove_library(path):
    for suffix in ("", "-wal", "-shm", "-journal"):
        try:
            os.remove(path + suffix)
        except FileNotFoundError:
            pass

def start(argv, tag):
    # Through GNU time, for the command's own peak resident memory; its messages kept.
    times, errors = os.path.join(shm, f"time-{tag}.txt"), os.path.join(shm, f"err-{tag}.txt")
    with open(errors, "wb") as err:
        child = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", times] + argv,
                                 stdout=subprocess.DEVNULL, stderr=err, env=env)
    return child, times, errors

def finish(started):
    child, times, errors = started
    child.wait()
    # GNU time writes "Command exited with non-zero status N" before the figure.
    peak = int(open(times).read().split()[-1]) / 1024
    message = open(errors, errors="replace").read().strip().splitlines()
    return child.returncode, peak, message[0] if message else ""

def run(argv, tag="one"):
    begin = time.perf_counter()
    status, peak, message = finish(start(argv, tag))
    return time.perf_counter() - begin, status, peak, message

def export(out, into=None):
    argv = [cli, "--settings", settings, "-q", "--listing", "--tab", "--thousands", "-o", out]
    return argv + (["--library", "--library-file", into] if into else []) + [tree]

def catalogues_in(path):
    listed = subprocess.run([cli, "--library-file", path, "--list-catalogues"],
                            capture_output=True, env=env).stdout
    return listed.count(b"\n")

def count_lines(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))

def failed(name, result):
    return f" **{name} exited {result[1]}: {result[3]}**" if result[1] != 0 else ""

med = statistics.median
if "adding" in sections:
    jsonl = os.path.join(shm, "tree.jsonl")
    run([cli, "--settings", settings, "-q", "--listing", "--format", "jsonl", "-o", jsonl, tree])
    entries = count_lines(jsonl)
    run(export(os.path.join(shm, "out.txt")))
    plain, added, imported, problems = [], [], [], ""
    for _ in range(rounds):
        plain.append(run(export(os.path.join(shm, "out.txt"))))
        remove_library(library)
        added.append(run(export(os.path.join(shm, "out.txt"), library)))
        size = os.path.getsize(library)
        remove_library(library)
        imported.append(run([cli, "--library-file", library, "--import", jsonl]))
        problems += failed("--library", added[-1]) + failed("--import", imported[-1])
    cost = med(a[0] - p[0] for a, p in zip(added, plain))
    per_million = 1e6 / entries
    wall = lambda results: med(r[0] for r in results)
    peak = lambda results: max(r[2] for r in results)
    print(f"Adding to the library (`--listing --tab --thousands` of the {entries:,}-entry tree"
          f" on tmpfs, a new library on tmpfs each time; medians of {rounds} rounds):\n")
    print("| Run | Wall s | s per million entries | Peak MB |")
    print("|---|---|---|---|")
    print(f"| export alone | {wall(plain):.2f} | {wall(plain) * per_million:.2f} | {peak(plain):.1f} |")
    print(f"| export with `--library` | {wall(added):.2f} | {wall(added) * per_million:.2f} | {peak(added):.1f} |")
    print(f"| adding (with `--library` less the export, round by round) | {cost:.2f} | {cost * per_million:.2f} | |")
    print(f"| `--import` of the tree's `--format jsonl` export ({os.path.getsize(jsonl) / 1e6:.0f} MB) | {wall(imported):.2f} | {wall(imported) * per_million:.2f} | {peak(imported):.1f} |")
    print(f"\nAdding: ratio {wall(added) / wall(plain):.2f} to the export alone,"
          f" {size / entries:.1f} bytes per entry. Importing: {wall(imported) / cost:.2f} x the"
          f" cost of adding.{problems}\n")

if "writers" in sections:
    writers_entries = count_lines(writers_jsonl)
    pairs = [
        ("two `--library` adds of the tree",
         lambda t: export(os.path.join(shm, f"out-{t}.txt"), library)),
        (f"two `--import`s of one catalogue of {writers_entries:,} entries",
         lambda t: [cli, "--library-file", library, "--import", writers_jsonl]),
    ]
    rows, messages = [], set()
    for _ in range(rounds):
        for pair, (name, command) in enumerate(pairs):
            remove_library(library)
            begin = time.perf_counter()
            serial = [run(command(t), t) for t in "ab"]
            serial_s, serial_kept = time.perf_counter() - begin, catalogues_in(library)
            remove_library(library)
            begin = time.perf_counter()
            together = [finish(s) for s in [start(command(t), t) for t in "ab"]]
            both_s = time.perf_counter() - begin
            messages |= {t[2] for t in together + [s[1:] for s in serial] if t[0] != 0}
            rows.append((pair, serial_s, ", ".join(str(s[1]) for s in serial), serial_kept,
                         both_s, ", ".join(str(t[0]) for t in together), catalogues_in(library)))
    print("Two writers to one new library (tmpfs), one after the other and started together"
          " (wall time until both have ended):\n")
    print("| Writers | One after the other s | Exit statuses | Catalogues kept | Together s | Exit statuses | Catalogues kept | Together / one after the other |")
    print("|---|---|---|---|---|---|---|---|")
    for pair, (name, _) in enumerate(pairs):
        mine = [r for r in rows if r[0] == pair]
        for _, serial_s, ss, sk, both_s, bs, bk in mine:
            print(f"| {name} | {serial_s:.2f} | {ss} | {sk} | {both_s:.2f} | {bs} | {bk} | {both_s / serial_s:.2f} |")
        serial_s, both_s = med(r[1] for r in mine), med(r[4] for r in mine)
        print(f"| median | {serial_s:.2f} | | | {both_s:.2f} | | | {both_s / serial_s:.2f} |")
    print("\nMessages of the writers that failed: " + "; ".join(f"`{m}`" for m in sorted(messages))
          if messages else "\nNo writer failed.")
    print()

if "peak" in sections:
    target = os.path.join(disk, "big.sqlite")
    remove_library(target)
    lines = count_lines(big)
    wall_s, status, peak, message = run([cli, "--library-file", target, "--import", big])
    size = os.path.getsize(target) if os.path.exists(target) else 0
    remove_library(target)
    print(f"Importing one catalogue of {lines:,} entries (a `--format jsonl` export of"
          f" {os.path.getsize(big) / 1e9:.2f} GB made by `zuzozav_make_library --jsonl-only`,"
          f" on disk, into a new library on disk): {wall_s:.1f} s,"
          f" {wall_s * 1e6 / lines:.2f} s per million entries, **peak resident memory"
          f" {peak:.0f} MB** (GNU time), {size / lines:.1f} bytes per entry"
          + (f"; **exit {status}: {message}**" if status != 0 else "") + ".\n")
PY

cat "$shm/search.md" "$shm/adding.md"
sed 's/^/- /' "$notes"
