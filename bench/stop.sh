#!/bin/bash
# How long the desktop program takes to stop a walk once the user says Yes to "Stop
# cataloguing?", and writes the table into bench/README.md (between the stop results
# markers; --no-readme only prints it). The target: within 0.5 s, also where the file
# system does not answer.
#
#   bench/stop.sh [--rounds N] [--after-ms N] [--no-readme] [--keep]
#
# The main dialog, offscreen (zuzozav_stop_time), walks a tree of 200,000 entries straight
# from tmpfs, and one of 5,000 entries in 300 folders (zuzozav_make_tree) through
# zuzozav_slowfs waiting 1 ms, 100 ms and 5 s before every request (the last a share that no longer answers: a walk that
# waited for its requests would need seconds to stop). After --after-ms of walking (default
# 300) the stop is asked for; the time until the window takes drops again is measured, N
# rounds (default 5) each, each round a new mount, so nothing is cached in the kernel.
# Builds a Release build with the desktop program in build-bench-stop/ (ZUZOZAV_BENCH_BUILD
# overrides, ZUZOZAV_BENCH_JOBS the build's jobs); needs fuse3, libfuse3-dev and /dev/fuse for
# the slow rows (skipped with a note otherwise).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=5
after_ms=300
readme=1
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --after-ms) after_ms=$2; shift 2 ;;
    --no-readme) readme=0; shift ;;
    --keep) keep=1; shift ;;
    *) echo "usage: bench/stop.sh [--rounds N] [--after-ms N] [--no-readme] [--keep]" >&2
       exit 2 ;;
    esac
done
say() { printf '== %s\n' "$*" >&2; }

build_dir=${ZUZOZAV_BENCH_BUILD:-$repo/build-bench-stop}
say "building Release in $build_dir"
cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DZUZOZAV_BUILD_TESTS=OFF \
    -DZUZOZAV_BUILD_BENCH=ON >/dev/null
targets=(zuzozav_stop_time zuzozav_make_tree)
pkg-config --exists fuse3 2>/dev/null && targets+=(zuzozav_slowfs)
cmake --build "$build_dir" -j"${ZUZOZAV_BENCH_JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null

work=$(mktemp -d /dev/shm/zuzozav-stop.XXXXXX)
mount_point=$work/mount
slowfs_pid=
unmount() {
    if [ -n "$slowfs_pid" ]; then
        kill "$slowfs_pid" 2>/dev/null || true
        wait "$slowfs_pid" 2>/dev/null || true
        slowfs_pid=
    fi
    if mountpoint -q "$mount_point" 2>/dev/null; then
        fusermount3 -uz "$mount_point" 2>/dev/null || umount -l "$mount_point" 2>/dev/null || true
    fi
}
cleanup() {
    unmount # before anything is removed: never remove through the mount
    if [ "$keep" -eq 0 ]; then rm -rf "$work"; else say "kept $work"; fi
}
trap cleanup EXIT
mkdir -p "$mount_point"
"$build_dir/bench/zuzozav_make_tree" "$work/tree" --entries 5000 --folders 300 >/dev/null
# The hot walk needs a larger tree to be still walking when the stop comes.
"$build_dir/bench/zuzozav_make_tree" "$work/big" --entries 200000 --folders 4000 >/dev/null

rows=()
notes=()
# One row: the walk of $1 (a path in the tree as mounted), described by $2.
measure() {
    local path=$1 what=$2 out
    if ! out=$("$build_dir/bench/zuzozav_stop_time" "$path" --after-ms "$after_ms" \
        --rounds 1 2>/dev/null); then
        notes+=("$what: the walk did not stop")
        return 1
    fi
    echo "$out" | head -1 | cut -d' ' -f1
}
row() {
    local what=$1 delay_us=$2 times=() t
    for ((i = 0; i < rounds; i++)); do
        local path=$work/big
        if [ "$delay_us" -ge 0 ]; then
            "$build_dir/bench/zuzozav_slowfs" "$work/tree" "$mount_point" --delay-us "$delay_us" \
                -f -o max_threads=64 2>/dev/null &
            slowfs_pid=$!
            for _ in $(seq 100); do mountpoint -q "$mount_point" && break; sleep 0.05; done
            path=$mount_point
        fi
        t=$(measure "$path" "$what") || t=
        unmount
        [ -n "$t" ] && times+=("$t")
    done
    if [ ${#times[@]} -eq 0 ]; then
        rows+=("| $what | - | - | - |")
        return
    fi
    local sorted median max met
    sorted=$(printf '%s\n' "${times[@]}" | sort -n)
    median=$(echo "$sorted" | sed -n "$(((${#times[@]} + 1) / 2))p")
    max=$(echo "$sorted" | tail -1)
    met=$(awk -v m="$max" 'BEGIN { print (m <= 500) ? "met" : "**missed**" }')
    rows+=("| $what | $median | $max | $met |")
    say "$what: median $median ms, max $max ms"
}

row "tmpfs, hot (200,000 entries)" -1
if [ -x "$build_dir/bench/zuzozav_slowfs" ] && [ -e /dev/fuse ] && command -v fusermount3 >/dev/null
then
    row "slow file system, 1 ms a request" 1000
    row "slow file system, 100 ms a request" 100000
    row "slow file system, 5 s a request (no answer)" 5000000
else
    notes+=("slow rows skipped: no zuzozav_slowfs (libfuse3-dev), fusermount3 (fuse3) or /dev/fuse")
fi

table=$(
    echo "Stopped after $after_ms ms of walking; the slow rows walk 5,000 entries, each round on a fresh mount; $rounds rounds a row."
    echo
    echo "| walk of | median to stop (ms) | slowest (ms) | target <= 500 ms |"
    echo "|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
    for n in "${notes[@]+"${notes[@]}"}"; do echo; echo "- $n"; done
)
echo "$table"
if [ "$readme" -eq 1 ]; then
    python3 - "$repo/bench/README.md" "$table" <<'EOF'
import sys
path, table = sys.argv[1], sys.argv[2]
text = open(path).read()
begin, end = "<!-- stop results begin -->", "<!-- stop results end -->"
if begin in text and end in text:
    head, rest = text.split(begin, 1)
    text = head + begin + "\n" + table + "\n" + end + rest.split(end, 1)[1]
    open(path, "w").write(text)
EOF
fi
