#!/usr/bin/env bash
# Times `vantrel-job --video` against `curl -s -o` and the floor (`vantrel-floor-get`: one plain socket
# read/write loop) on the same file served by nginx on loopback, run in turns and written to a file on disk,
# for 100 MiB and 1 GiB, in two modes:
#   removed: every file is removed after its round, so each fetch writes a new file;
#   kept:    each tool's file stays until that tool's next round overwrites it, as a user keeps videos and
#            downloads a name again (one unmeasured round first puts each tool's file there).
# Prints the target's file system (the write-back at close and at rename is ext4's heuristic; tmpfs and
# xfs behave otherwise), and per size and mode each tool's median wall and CPU seconds and peak memory, and
# the ratios vantrel/curl and vantrel/floor.
#   bench/job_vs_curl.sh [BUILD_DIR] [ROUNDS] [MODES]
# BUILD_DIR defaults to build/, ROUNDS to 5, MODES to "removed kept" (one of them alone works too).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-5}
modes=${3:-removed kept}
job=$build/tools/vantrel-job
floor=$build/bench/vantrel-floor-get
source "$top/bench/lib/common.sh"
bench_need "$job" "$floor" -- nginx curl /usr/bin/time
bench_rounds "$rounds"
for mode in $modes; do
    [[ "$mode" == removed || "$mode" == kept ]] || { echo "MODES: removed, kept or both" >&2; exit 2; }
done
bench_work bench-fetch
bench_nginx

# Runs tool number $1 (0 vantrel, 1 curl, 2 floor) once into its own file; measured into FILE unless FILE is
# "-". Checks the file.
fetch() {
    local tool=$1 file=$2 url=$3
    local run=measure
    if [ "$file" = - ]; then run=unmeasured; fi
    case $tool in
    0)
        $run "$file" "$job" --video "$url" --target "$work/out/job.flv"
        same_file "$work/out/job.flv" vantrel-job ;;
    1)
        $run "$file" curl -s --noproxy '*' -o "$work/out/curl.flv" "$url"
        same_file "$work/out/curl.flv" curl ;;
    2)
        $run "$file" "$floor" "$url" "$work/out/floor.flv"
        same_file "$work/out/floor.flv" vantrel-floor-get ;;
    esac
}
unmeasured() {
    shift
    "$@" >/dev/null 2>"$work/stderr" || { echo "failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
}

echo "nginx on loopback, $rounds rounds in turns, modes: $modes"
echo "target file system: $(df -T "$work/out" | awk 'NR == 2 {print $1, $2, "mounted on", $7}')" \
    "(mount options: $(findmnt -n -o OPTIONS --target "$work/out" 2>/dev/null || echo unknown))"
for mib in 100 1024; do
    head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/www/v.flv"
    url="http://127.0.0.1:$port/v.flv"
    for mode in $modes; do
        rm -f "$work/out/"*
        if [ "$mode" = kept ]; then
            for ((tool = 0; tool < 3; tool++)); do fetch "$tool" - "$url"; done
        fi
        # Neither the served file's nor an earlier round's write-back may land on the first fetch.
        sync
        : > "$work/job"; : > "$work/curl"; : > "$work/floor"
        for ((round = 0; round < rounds; round++)); do
            # Each round starts with the next tool, so none always follows the same one.
            for ((turn = 0; turn < 3; turn++)); do
                tool=$(((round + turn) % 3))
                case $tool in 0) into=$work/job ;; 1) into=$work/curl ;; 2) into=$work/floor ;; esac
                fetch "$tool" "$into" "$url"
                if [ "$mode" = removed ]; then rm -f "$work/out/"*; fi
            done
        done
        printf '%4d MiB, files %s\n' "$mib" "$mode"
        bench_report "          " vantrel:job curl:curl floor:floor
    done
    rm -f "$work/www/v.flv" "$work/out/"*
done
