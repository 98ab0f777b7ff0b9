#!/bin/bash
# The catalogue library's speed: a synthetic library (zuzozav_make_library, fixed seed) of
# 10,000,000 entries in 1,000 catalogues on a disk-backed folder, searched with
# zuzozav-cli --find for 200 different patterns of 3 or more characters that each match
# 1 to 100 entries, hot page cache and page cache dropped before each query (needs root;
# skipped with a note otherwise); side by side grep -F -i over the same catalogues' JSON
# Lines exports and plocate over a database of the same paths; the library's bytes per
# entry, the search's peak memory; and the cost of --library when exporting the 1M
# benchmark tree (tmpfs), as a ratio to the export alone. Prints a Markdown table.
#
#   bench/library.sh [--entries N] [--catalogues N] [--queries N] [--cold-queries N]
#                    [--grep-queries N] [--tree-entries N] [--keep] [--reuse DIR]
#
# --reuse DIR takes the library, exports and plocate database of an earlier run kept with
# --keep (DIR is its folder under /var/tmp) instead of making them again.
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
    --keep) keep=1; shift ;;
    --reuse) reuse=$2; shift 2 ;;
    *) echo "usage: bench/library.sh [--entries N] [--catalogues N] [--queries N]" \
        "[--cold-queries N] [--grep-queries N] [--tree-entries N] [--keep] [--reuse DIR]" >&2
        exit 2 ;;
    esac
done

say() { printf '== %s\n' "$*" >&2; }

missing=()
command -v plocate >/dev/null || missing+=(plocate)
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

say "timing --library on the ${tree_entries}-entry tree"
"$build_dir/bench/zuzozav_make_tree" "$shm/tree" --entries "$tree_entries" \
    --folders $((tree_entries / 20)) >/dev/null
settings=$shm/zuzozav.INI
: >"$settings"
export_once() {
    local start
    start=$(date +%s.%N)
    "$cli" --settings "$settings" -q --listing --tab --thousands -o "$shm/out.txt" "$@" "$shm/tree"
    echo "$(date +%s.%N) - $start" | bc
}
export_once >/dev/null
plain=$(export_once)
rm -f "$shm/lib.sqlite"*
with=$(export_once --library --library-file "$shm/lib.sqlite")
ratio=$(echo "scale=3; $with / $plain" | bc)

cat "$shm/search.md"
echo
echo "Adding to the library: export of the ${tree_entries}-entry tree $(printf %.2f "$plain") s," \
    "with --library $(printf %.2f "$with") s: ratio $ratio" \
    "($(ls -l "$shm/lib.sqlite" | awk -v n="$tree_entries" '{printf "%.1f", $5 / n}') bytes per entry)."
echo
sed 's/^/- /' "$notes"
