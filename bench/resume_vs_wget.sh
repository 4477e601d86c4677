#!/usr/bin/env bash
# Times `vantrel-job --video` on a 1 GiB file from nginx on loopback through a relay that resets each
# connection after 100 MB (vantrel-reset-relay), in turns with wget (its defaults: it retries with Range)
# through the same relay, and with the same fetch through a relay that never resets (the uncut fetch).
# Checks every saved file against nginx's, and prints the median wall and CPU seconds of each and the
# ratios vantrel/wget (wall) and cut/uncut (CPU).
#   bench/resume_vs_wget.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR defaults to build/, ROUNDS to 5.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-5}
job=$build/tools/vantrel-job
relay=$build/bench/vantrel-reset-relay
source "$top/bench/lib/common.sh"
bench_need "$job" "$relay" -- nginx wget curl /usr/bin/time
bench_rounds "$rounds"
bench_work bench-resume
head -c $((1024 * 1024 * 1024)) /dev/urandom > "$work/www/v.flv"
bench_nginx

# Starts a relay to nginx that resets after $1 bytes; its port goes to the variable named $2. It lives
# while its stdin (a FIFO held open here) does.
start_relay() {
    local fifo=$work/relay.$2
    mkfifo "$fifo"
    "$relay" "$port" "$1" < "$fifo" > "$work/$2.port" 2>>"$work/relay.log" &
    bench_pids+=($!)
    exec {fd}>"$fifo"
    for ((tries = 0; tries < 50; tries++)); do
        [ -s "$work/$2.port" ] && break
        sleep 0.1
    done
    printf -v "$2" '%s' "$(cat "$work/$2.port")"
}
start_relay 100000000 cut
start_relay 1000000000000 uncut

fetch() {
    case $1 in
    0) measure "$work/cut" "$job" --video "http://127.0.0.1:$cut/v.flv" --target "$work/out/v.flv"
       same_file "$work/out/v.flv" "vantrel-job (cut)" ;;
    1) measure "$work/wget" wget -q -O "$work/out/w.flv" "http://127.0.0.1:$cut/v.flv"
       same_file "$work/out/w.flv" wget ;;
    2) measure "$work/uncut" "$job" --video "http://127.0.0.1:$uncut/v.flv" --target "$work/out/u.flv"
       same_file "$work/out/u.flv" "vantrel-job (uncut)" ;;
    esac
    rm -f "$work/out/"*
}

: > "$work/cut"; : > "$work/wget"; : > "$work/uncut"
for ((round = 0; round < rounds; round++)); do
    for ((turn = 0; turn < 3; turn++)); do fetch $(((round + turn) % 3)); done
done
cw=$(column_median cut 1); ww=$(column_median wget 1); uw=$(column_median uncut 1)
cc=$(column_median cut 2); wc=$(column_median wget 2); uc=$(column_median uncut 2)
echo "1 GiB from nginx, a reset every 100 MB, $rounds rounds in turns"
awk -v cw="$cw" -v ww="$ww" -v uw="$uw" -v cc="$cc" -v wc="$wc" -v uc="$uc" '
    BEGIN {
        printf "median wall: vantrel cut %.2fs  wget cut %.2fs  vantrel uncut %.2fs   vantrel/wget %.2f\n",
            cw, ww, uw, cw / ww
        printf "median cpu:  vantrel cut %.2fs  wget cut %.2fs  vantrel uncut %.2fs   cut/uncut %.2f\n",
            cc, wc, uc, cc / uc
    }'
