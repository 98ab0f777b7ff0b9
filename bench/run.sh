#!/bin/bash
# Compares zuzozav-cli with GNU find, bfs and the floor walker on a synthetic tree of a
# million entries on tmpfs and on /usr, hot cache, output to tmpfs, and prints the table.
#
#   bench/run.sh [--runs N] [--entries N] [--folders N] [--skip-usr] [--keep]
#
# Every tool runs once to warm the caches, then N rounds (default 5) run each tool once
# under hyperfine; the table shows medians over the rounds.
# Installs hyperfine, bfs, GNU time and the locale sources from Debian when missing,
# builds a Release build in build-bench-release/ (ZUZOZAV_BENCH_BUILD overrides),
# makes the tree under /dev/shm (ZUZOZAV_BENCH_TMPFS overrides; it must be a tmpfs) and
# removes it at the end. A whole run takes a few minutes on two cores.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5
entries=1000000
folders=50000
skip_usr=0
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --folders) folders=$2; shift 2 ;;
    --skip-usr) skip_usr=1; shift ;;
    --keep) keep=1; shift ;;
    *) echo "usage: bench/run.sh [--runs N] [--entries N] [--folders N] [--skip-usr] [--keep]" >&2
       exit 2 ;;
    esac
done

say() { printf '== %s\n' "$*" >&2; }

install_missing() {
    local missing=()
    command -v hyperfine >/dev/null || missing+=(hyperfine)
    command -v bfs >/dev/null || missing+=(bfs)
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
    say "building Release in $dir"
    cmake -S "$repo" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DZUZOZAV_BUILD_UI=OFF \
        -DZUZOZAV_BUILD_TESTS=OFF -DZUZOZAV_BUILD_BENCH=ON >/dev/null
    cmake --build "$dir" -j"$(nproc)" --target zuzozav-cli zuzozav_floor zuzozav_make_tree \
        >/dev/null
}

tmpfs_folder() {
    local base=${ZUZOZAV_BENCH_TMPFS:-/dev/shm}
    if [ "$(stat -f -c %T "$base" 2>/dev/null)" != tmpfs ]; then
        echo "bench/run.sh: $base is not a tmpfs; set ZUZOZAV_BENCH_TMPFS to one" >&2
        exit 1
    fi
    mktemp -d "$base/zuzozav-bench.XXXXXX"
}

# Writes one wrapper script per tool: it runs the tool under GNU time (wall, user,
# system seconds and peak resident kilobytes, one line per run) with its output to tmpfs.
write_commands() {
    local tree=$1 tag=$2
    local fields='%f\t%s\t%TY-%Tm-%Td\t%TT\t%p\n'
    local time=(/usr/bin/time -a -f '%e %U %S %M')
    local cli="$build_dir/zuzozav-cli --settings $work/zuzozav.INI -q --hidden"
    mkdir -p "$work/$tag"
    cat >"$work/$tag/zuzozav-tab.sh" <<EOF
exec ${time[*]@Q} -o $work/$tag/zuzozav-tab.time $cli --listing --tab --thousands -o $work/$tag/zuzozav-tab.out $tree
EOF
    cat >"$work/$tag/zuzozav-padded.sh" <<EOF
exec ${time[*]@Q} -o $work/$tag/zuzozav-padded.time $cli --listing --padded --thousands -o $work/$tag/zuzozav-padded.out $tree
EOF
    cat >"$work/$tag/zuzozav-report.sh" <<EOF
exec ${time[*]@Q} -o $work/$tag/zuzozav-report.time $cli --report --single -o $work/$tag/zuzozav-report.out $tree
EOF
    cat >"$work/$tag/find.sh" <<EOF
exec ${time[*]@Q} -o $work/$tag/find.time find $tree -printf '$fields' >$work/$tag/find.out 2>/dev/null
EOF
    cat >"$work/$tag/bfs.sh" <<EOF
exec ${time[*]@Q} -o $work/$tag/bfs.time bfs $tree -printf '$fields' >$work/$tag/bfs.out 2>/dev/null
EOF
    cat >"$work/$tag/floor.sh" <<EOF
exec ${time[*]@Q} -o $work/$tag/floor.time $build_dir/bench/zuzozav_floor $tree
EOF
}

measure() {
    local tree=$1 tag=$2
    write_commands "$tree" "$tag"
    local count
    count=$("$build_dir/bench/zuzozav_floor" -v "$tree" 2>&1 | cut -d' ' -f1)
    say "$tag: $count entries in $tree; 1 warm-up and $runs measured rounds of every tool"
    local names=(zuzozav-tab zuzozav-padded zuzozav-report find bfs floor)
    local commands=()
    for name in "${names[@]}"; do
        commands+=(-n "$name" "sh $work/$tag/$name.sh")
        sh "$work/$tag/$name.sh" # warm-up: fills the caches
    done
    # One run of every tool per round, rounds in a row, so that a passing load on the
    # machine falls on all tools alike rather than on the one that happens to run then.
    for round in $(seq "$runs"); do
        hyperfine --runs 1 --style none --export-json "$work/$tag/round$round.json" \
            "${commands[@]}" >/dev/null 2>&1
    done
    echo "$tag $tree $count" >>"$work/trees.txt"
}

install_missing
build_dir=${ZUZOZAV_BENCH_BUILD:-$repo/build-bench-release}
build "$build_dir"
work=$(tmpfs_folder)
cleanup() {
    if [ "$keep" -eq 0 ]; then
        rm -rf "$work"
    else
        say "kept $work"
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

say "making the tree: $entries entries in $folders folders"
"$build_dir/bench/zuzozav_make_tree" "$work/tree" --entries "$entries" --folders "$folders"
measure "$work/tree" tmpfs
if [ "$skip_usr" -eq 0 ]; then
    measure /usr usr
fi

python3 "$repo/bench/table.py" "$work" "$runs"
