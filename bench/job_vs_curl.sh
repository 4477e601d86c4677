#!/usr/bin/env bash
# Times `vantrel-job --video` against `curl -s -o` and the floor (`vantrel-floor-get`: one plain socket
# read/write loop) on the same file served by nginx on loopback, run in turns and written to a file on disk,
# for 100 MiB and 1 GiB. Prints each tool's median wall and CPU seconds and peak memory, and the ratios
# vantrel/curl and vantrel/floor.
#   bench/job_vs_curl.sh [BUILD_DIR] [ROUNDS]      (BUILD_DIR defaults to build/, ROUNDS to 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-5}
job=$build/tools/vantrel-job
floor=$build/bench/vantrel-floor-get
for tool in "$job" "$floor"; do
    [ -x "$tool" ] || { echo "build $tool first (targets vantrel-job vantrel-floor-get)" >&2; exit 1; }
done
for command in nginx curl /usr/bin/time; do
    command -v "$command" >/dev/null || { echo "$command is not installed" >&2; exit 1; }
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] && [ "$rounds" -le 100 ] || { echo "ROUNDS: 1 to 100" >&2; exit 2; }

# Every tool fetches straight from nginx.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
# On disk, not tmpfs: the files are written where a download would go.
work=$(mktemp -d "$build/bench-fetch.XXXXXX")
cleanup() {
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$work/www" "$work/out" "$work/tmp"
chmod a+rx "$work" "$work/www" # nginx workers may run as another user
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon on;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
    access_log off;
    client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
    sendfile on;
    server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
nginx -c "$work/nginx.conf" -p "$work"
for ((tries = 0; tries < 50; tries++)); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.1
done

# Appends "wall cpu peak_kib" for one command to FILE; the command must succeed.
measure() {
    local file=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
        { echo "failed: $*" >&2; cat "$work/stderr" >&2; exit 1; }
    awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time" >> "$file"
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
column_median() { cut -d' ' -f"$2" "$work/$1" | median; }
column_max() { cut -d' ' -f"$2" "$work/$1" | sort -g | tail -1; }
same_file() { cmp -s "$1" "$work/www/v.flv" || { echo "$2 saved a different file" >&2; exit 1; }; }

echo "nginx on loopback, files written to $(df --output=source "$work" | tail -1), $rounds rounds in turns"
for mib in 100 1024; do
    head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/www/v.flv"
    url="http://127.0.0.1:$port/v.flv"
    # The served file's own write-back must not land on the first fetch.
    sync
    : > "$work/job"; : > "$work/curl"; : > "$work/floor"
    for ((round = 0; round < rounds; round++)); do
        # Each round starts with the next tool, so none always follows the same one.
        for ((turn = 0; turn < 3; turn++)); do
            case $(((round + turn) % 3)) in
            0)
                measure "$work/job" "$job" --video "$url" --target "$work/out/job.flv"
                same_file "$work/out/job.flv" vantrel-job ;;
            1)
                measure "$work/curl" curl -s --noproxy '*' -o "$work/out/curl.flv" "$url"
                same_file "$work/out/curl.flv" curl ;;
            2)
                measure "$work/floor" "$floor" "$url" "$work/out/floor.flv"
                same_file "$work/out/floor.flv" vantrel-floor-get ;;
            esac
            rm -f "$work/out/"*
        done
    done
    printf '%4d MiB  wall per round: vantrel %s | curl %s | floor %s\n' "$mib" \
        "$(cut -d' ' -f1 "$work/job" | xargs)" "$(cut -d' ' -f1 "$work/curl" | xargs)" \
        "$(cut -d' ' -f1 "$work/floor" | xargs)"
    jw=$(column_median job 1); cw=$(column_median curl 1); fw=$(column_median floor 1)
    jc=$(column_median job 2); cc=$(column_median curl 2); fc=$(column_median floor 2)
    jm=$(column_max job 3); cm=$(column_max curl 3); fm=$(column_max floor 3)
    awk -v mib="$mib" -v jw="$jw" -v cw="$cw" -v fw="$fw" -v jc="$jc" -v cc="$cc" -v fc="$fc" \
        -v jm="$jm" -v cm="$cm" -v fm="$fm" '
        function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
        BEGIN {
            printf "%4d MiB  median wall: vantrel %.2fs curl %.2fs floor %.2fs   vantrel/curl %s  vantrel/floor %s\n",
                mib, jw, cw, fw, ratio(jw, cw), ratio(jw, fw)
            printf "          median cpu:  vantrel %.2fs curl %.2fs floor %.2fs   vantrel/curl %s  vantrel/floor %s\n",
                jc, cc, fc, ratio(jc, cc), ratio(jc, fc)
            printf "          peak memory: vantrel %d KiB curl %d KiB floor %d KiB\n", jm, cm, fm
        }'
    rm -f "$work/www/v.flv"
done
