#!/bin/bash
# Compares zuzozav-cli with GNU find, bfs, fd and the floor walkers, and writes the table
# into bench/README.md. Four sections:
#   tmpfs  a synthetic tree of a million entries on tmpfs, hot cache;
#   usr    /usr, hot cache;
#   cold   the same synthetic tree on a disk-backed folder, page cache dropped before
#          every run of every tool (needs root; skipped with a note otherwise);
#   slow   a 50,000-entry tree seen through zuzozav_slowfs, a FUSE file system that
#          waits 1 ms before every request, mounted afresh before every run (skipped
#          with a note when FUSE cannot be mounted).
# Every tool writes its output to tmpfs.
#
#   bench/run.sh [--runs N] [--cold-runs N] [--slow-runs N] [--entries N] [--folders N]
#                [--slow-entries N] [--only SECTION,...] [--skip-usr] [--cold-tree PATH]
#                [--cores LIST] [--no-readme] [--keep]
#
# Every section is measured once per entry of --cores (default 2,all): on the first two
# processors this shell may use (every tool run under taskset), and on all of them.
# zuzozav-cli's tab listing runs with its default number of threads (zuzozav-tab) and with
# fixed ones (zuzozav-j1 to zuzozav-j16), so the table shows the default beside the best
# fixed -j.
#
# Hot sections: every tool runs once to warm the caches, then N rounds (default 5) run
# each tool once under hyperfine. Cold and slow sections: no warm-up, 3 rounds unless
# told (their runs are long). The table shows medians over the rounds.
# Installs hyperfine, bfs, fd-find, fuse3, GNU time and the locale sources from Debian
# when missing, builds a Release build in build-bench-release/ (ZUZOZAV_BENCH_BUILD
# overrides), makes the hot trees under /dev/shm (ZUZOZAV_BENCH_TMPFS overrides; it must
# be a tmpfs) and the cold tree under /var/tmp (ZUZOZAV_BENCH_DISK overrides; it must not
# be a tmpfs; --cold-tree reuses a tree made by zuzozav_make_tree), and removes them at
# the end. A whole run takes about 20 minutes on two cores.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
cold_runs=3
slow_runs=3
entries=1000000
folders=50000
slow_entries=50000
sections=tmpfs,usr,cold,slow
cores_list=2,all
cold_tree=
readme=1
keep=0
usage() {
    echo "usage: bench/run.sh [--runs N] [--cold-runs N] [--slow-runs N] [--entries N]" \
        "[--folders N] [--slow-entries N] [--only SECTION,...] [--skip-usr]" \
        "[--cold-tree PATH] [--cores LIST] [--no-readme] [--keep]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cold-runs) cold_runs=$2; shift 2 ;;
    --slow-runs) slow_runs=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --folders) folders=$2; shift 2 ;;
    --slow-entries) slow_entries=$2; shift 2 ;;
    --only) sections=$2; shift 2 ;;
    --skip-usr) sections=${sections//usr/}; shift ;;
    --cold-tree) cold_tree=$2; shift 2 ;;
    --cores) cores_list=$2; shift 2 ;;
    --no-readme) readme=0; shift ;;
    --keep) keep=1; shift ;;
    *) usage ;;
    esac
done

say() { printf '== %s\n' "$*" >&2; }
wanted() { [[ ",$sections," == *",$1,"* ]]; }

install_missing() {
    local missing=()
    command -v hyperfine >/dev/null || missing+=(hyperfine)
    command -v bfs >/dev/null || missing+=(bfs)
    command -v fdfind >/dev/null || missing+=(fd-find)
    command -v fusermount3 >/dev/null || missing+=(fuse3)
    pkg-config --exists fuse3 2>/dev/null || missing+=(libfuse3-dev pkg-config)
    [ -x /usr/bin/time ] || missing+=(time)
    command -v find >/dev/null || missing+=(findutils)
    command -v python3 >/dev/null || missing+=(python3)
    command -v cmake >/dev/null || missing+=(cmake)
    command -v g++ >/dev/null || missing+=(g++)
    [ -d /usr/share/i18n/locales ] || missing+=(locales)
    [ ${#missing[@]} -eq 0 ] && return
    say "installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

build() {
    local dir=$1
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    say "building Release in $dir"
    cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZUZOZAV_BUILD_UI=OFF \
        -DZUZOZAV_BUILD_TESTS=OFF -DZUZOZAV_BUILD_BENCH=ON "${launcher[@]}" >/dev/null
    local targets=(zuzozav-cli zuzozav_floor zuzozav_floor_parallel zuzozav_make_tree)
    pkg-config --exists fuse3 2>/dev/null && targets+=(zuzozav_slowfs)
    cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" >/dev/null
}

# A new folder under $1 (or its default $2) that is (want=tmpfs) or is not (want=disk)
# on a tmpfs.
scratch_folder() {
    local base=$1 want=$2 type
    type=$(stat -f -c %T "$base" 2>/dev/null || echo missing)
    if { [ "$want" = tmpfs ] && [ "$type" != tmpfs ]; } ||
        { [ "$want" = disk ] && { [ "$type" = tmpfs ] || [ "$type" = missing ]; }; }; then
        echo "bench/run.sh: $base is $type, not what the $want trees need;" \
            "set ZUZOZAV_BENCH_TMPFS or ZUZOZAV_BENCH_DISK" >&2
        exit 1
    fi
    mktemp -d "$base/zuzozav-bench.XXXXXX"
}

note() { echo "$*" >>"$work/notes.txt"; say "$*"; }

# Writes one wrapper script per tool of section $tag: it runs the tool under GNU time
# (wall, user, system seconds and peak resident kilobytes, one line per run) with its
# output to tmpfs.
write_commands() {
    local tree=$1 tag=$2
    local fields='%f\t%s\t%TY-%Tm-%Td\t%TT\t%p\n'
    local time=(/usr/bin/time -a -f '%e %U %S %M')
    local cli="$pin$build_dir/zuzozav-cli --settings $work/zuzozav.INI -q --hidden"
    local out=$work/$tag
    mkdir -p "$out"
    local -A commands=(
        [zuzozav-tab]="$cli --listing --tab --thousands -o $out/zuzozav-tab.out $tree"
        [zuzozav-padded]="$cli --listing --padded --thousands -o $out/zuzozav-padded.out $tree"
        [zuzozav-report]="$cli --report --single -o $out/zuzozav-report.out $tree"
        [zuzozav-j1]="$cli --listing --tab --thousands -j 1 -o $out/zuzozav-j1.out $tree"
        [zuzozav-j2]="$cli --listing --tab --thousands -j 2 -o $out/zuzozav-j2.out $tree"
        [zuzozav-j4]="$cli --listing --tab --thousands -j 4 -o $out/zuzozav-j4.out $tree"
        [zuzozav-j8]="$cli --listing --tab --thousands -j 8 -o $out/zuzozav-j8.out $tree"
        [zuzozav-j16]="$cli --listing --tab --thousands -j 16 -o $out/zuzozav-j16.out $tree"
        [zuzozav-jsonl]="$cli --listing --format jsonl -o $out/zuzozav-jsonl.out $tree"
        [zuzozav-csv]="$cli --listing --format csv -o $out/zuzozav-csv.out $tree"
        [find]="${pin}find $tree -printf '$fields' >$out/find.out 2>/dev/null"
        [bfs]="${pin}bfs $tree -printf '$fields' >$out/bfs.out 2>/dev/null"
        [fd]="${pin}fdfind -HI -j8 . $tree >$out/fd.out 2>/dev/null"
        [floor]="$pin$build_dir/bench/zuzozav_floor $tree"
        [floor-8]="$pin$build_dir/bench/zuzozav_floor_parallel -j 8 $tree"
        [floor-32]="$pin$build_dir/bench/zuzozav_floor_parallel -j 32 $tree"
    )
    local name
    for name in "${!commands[@]}"; do
        echo "exec ${time[*]@Q} -o $out/$name.time ${commands[$name]}" >"$out/$name.sh"
    done
}

# Measures the tools named after the first four arguments on $tree: `rounds` rounds of
# one run of every tool, each run after `prepare` (a shell command; empty for none),
# after one warm-up run of each when `warm` is 1.
measure() {
    local tag=$1 tree=$2 rounds=$3 warm=$4 prepare=$5 how=$6
    shift 6
    local names=("$@")
    write_commands "$tree" "$tag"
    local count
    count=$("$build_dir/bench/zuzozav_floor_parallel" -j 32 -v "$tree" 2>&1 | cut -d' ' -f1)
    say "$tag: $count entries in $tree; $rounds rounds of ${names[*]}"
    local commands=() name
    for name in "${names[@]}"; do
        commands+=(-n "$name" "sh $work/$tag/$name.sh")
        if [ "$warm" -eq 1 ]; then
            sh "$work/$tag/$name.sh"
        fi
    done
    local prepare_option=()
    [ -n "$prepare" ] && prepare_option=(--prepare "$prepare")
    # One run of every tool per round, rounds in a row, so that a passing load on the
    # machine falls on all tools alike rather than on the one that happens to run then.
    local round
    for round in $(seq "$rounds"); do
        hyperfine --runs 1 --style none "${prepare_option[@]}" \
            --export-json "$work/$tag/round$round.json" "${commands[@]}" >/dev/null 2>&1
    done
    local fs
    fs=$(findmnt -n -o FSTYPE -T "$tree" 2>/dev/null | head -n 1 || true)
    [ -n "$fs" ] || fs=$(stat -f -c %T "$tree")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$tag" "$tree" "$count" "$fs" "$rounds" \
        "${names[*]}" "$how" "$cores_label" >>"$work/sections.tsv"
}

fixed_tools=(zuzozav-j1 zuzozav-j2 zuzozav-j4 zuzozav-j8 zuzozav-j16)
hot_tools=(zuzozav-tab zuzozav-padded zuzozav-report "${fixed_tools[@]}" zuzozav-jsonl zuzozav-csv
           find bfs floor floor-8)

run_tmpfs() {
    if ! [ -d "$work/tree" ]; then
        say "making the tmpfs tree: $entries entries in $folders folders"
        "$build_dir/bench/zuzozav_make_tree" "$work/tree" --entries "$entries" --folders "$folders"
    fi
    measure "tmpfs$suffix" "$work/tree" "$runs" 1 "" "hot cache, 1 warm-up run of each tool" \
        "${hot_tools[@]}"
}

run_usr() {
    measure "usr$suffix" /usr "$runs" 1 "" "hot cache, 1 warm-up run of each tool" \
        "${hot_tools[@]}"
}

run_cold() {
    if [ "$(id -u)" -ne 0 ] || ! [ -w /proc/sys/vm/drop_caches ]; then
        note "cold: skipped, dropping the page cache (/proc/sys/vm/drop_caches) needs root"
        return
    fi
    local tree=$cold_tree
    if [ -z "$tree" ] && [ -n "$disk_work" ]; then
        tree=$disk_work/tree
    elif [ -z "$tree" ]; then
        disk_work=$(scratch_folder "${ZUZOZAV_BENCH_DISK:-/var/tmp}" disk)
        tree=$disk_work/tree
        say "making the disk tree: $entries entries in $folders folders in $disk_work"
        "$build_dir/bench/zuzozav_make_tree" "$tree" --entries "$entries" --folders "$folders"
    fi
    measure "cold$suffix" "$tree" "$cold_runs" 0 "sync; echo 3 > /proc/sys/vm/drop_caches" \
        "page cache dropped before every run" \
        zuzozav-tab zuzozav-report "${fixed_tools[@]}" find bfs fd floor floor-8
}

run_slow() {
    local slowfs=$build_dir/bench/zuzozav_slowfs
    if ! [ -x "$slowfs" ] || ! command -v fusermount3 >/dev/null || ! [ -e /dev/fuse ]; then
        note "slow: skipped, no zuzozav_slowfs (libfuse3-dev), fusermount3 (fuse3) or /dev/fuse"
        return
    fi
    local folders_slow=$((slow_entries / 20 < 300 ? 300 : slow_entries / 20))
    slow_mount=$work/slow-mount
    mkdir -p "$slow_mount"
    # A fresh mount has nothing cached in the kernel: every run starts cold.
    cat >"$work/remount.sh" <<EOF
if mountpoint -q $slow_mount; then fusermount3 -u $slow_mount; fi
exec $slowfs $work/slow-source $slow_mount --delay-us 1000 -o max_threads=64
EOF
    if ! [ -d "$work/slow-source" ]; then
        say "making the slow tree: $slow_entries entries in $folders_slow folders"
        "$build_dir/bench/zuzozav_make_tree" "$work/slow-source" --entries "$slow_entries" \
            --folders "$folders_slow"
    fi
    if ! sh "$work/remount.sh"; then
        note "slow: skipped, zuzozav_slowfs could not be mounted (FUSE not allowed here?)"
        slow_mount=
        return
    fi
    measure "slow$suffix" "$slow_mount" "$slow_runs" 0 "sh $work/remount.sh" \
        "mounted afresh before every run, 1 ms per request" zuzozav-tab zuzozav-j16 find floor-8 \
        floor-32
}

unmount_slow() {
    if [ -n "${slow_mount:-}" ] && mountpoint -q "$slow_mount"; then
        fusermount3 -u "$slow_mount"
    fi
}

install_missing
build_dir=${ZUZOZAV_BENCH_BUILD:-$repo/build-bench-release}
build "$build_dir"
work=$(scratch_folder "${ZUZOZAV_BENCH_TMPFS:-/dev/shm}" tmpfs)
disk_work=
slow_mount=
cleanup() {
    unmount_slow # before anything is removed: never remove through the mount
    if [ "$keep" -eq 0 ]; then
        rm -rf "$work"
        [ -z "$disk_work" ] || rm -rf "$disk_work"
    else
        say "kept $work $disk_work"
    fi
}
trap cleanup EXIT

# A locale with digit grouping for every tool, compiled here so none needs installing.
mkdir -p "$work/locales"
if localedef -i en_US -f UTF-8 "$work/locales/en_US.UTF-8" >/dev/null 2>&1; then
    export LOCPATH=$work/locales
    # bash itself reads LOCPATH only at start and would warn; the tools see both.
    { export LC_ALL=en_US.UTF-8; } 2>/dev/null
else
    say "en_US.UTF-8 could not be compiled; running in C.UTF-8 (no digit grouping)"
    export LC_ALL=C.UTF-8
fi
if [ -e /usr/share/zoneinfo/Europe/Berlin ]; then
    export TZ=${TZ:-Europe/Berlin}
fi
printf '[Options]\nFormatFileSize=1\n' >"$work/zuzozav.INI"
: >"$work/sections.tsv"
: >"$work/notes.txt"

c++ --version 2>/dev/null | head -n 1 >"$work/compiler.txt" || true
# The first two processors this shell may use, for the sections on two cores.
two_cpus=$(python3 -c 'import os; print(",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))')
started=$(date +%s)
IFS=, read -r -a core_settings <<<"$cores_list"
for cores in "${core_settings[@]}"; do
    case "$cores" in
    all) pin=; suffix=-all; cores_label="all $(nproc) cores" ;;
    2) pin="taskset -c $two_cpus "; suffix=-2; cores_label="2 cores (taskset -c $two_cpus)" ;;
    *) echo "bench/run.sh: --cores takes 2 and all" >&2; exit 2 ;;
    esac
    for section in tmpfs usr cold slow; do
        if wanted "$section"; then
            "run_$section"
        fi
    done
done
rm -rf "$work/tree"
unmount_slow
echo "$(($(date +%s) - started))" >"$work/seconds.txt"

table_options=()
[ "$readme" -eq 1 ] && table_options=(--readme "$repo/bench/README.md")
python3 "$repo/bench/table.py" "$work" "${table_options[@]}"
