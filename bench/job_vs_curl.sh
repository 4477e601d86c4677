#!/usr/bin/env bash
# Times `vantrel-job --video` against `curl -s -o` on the same file served by nginx on loopback, run in
# turns, and prints the median wall and CPU ratios and each tool's peak memory.
#   bench/job_vs_curl.sh [BUILD_DIR] [ROUNDS]      (BUILD_DIR defaults to build/, ROUNDS to 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
rounds=${2:-5}
job=$build/tools/vantrel-job
[ -x "$job" ] || { echo "build $job first" >&2; exit 1; }
command -v nginx >/dev/null || { echo "nginx is not installed" >&2; exit 1; }

# Both tools fetch straight from nginx.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
work=$(mktemp -d)
trap 'kill "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/out"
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
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf" -p "$work"

# Prints "wall cpu peak_kib" for one command.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
    awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time"
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

for mib in 100 1024; do
    head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/www/v.flv"
    url="http://127.0.0.1:$port/v.flv"
    : > "$work/job"; : > "$work/curl"
    for _ in $(seq "$rounds"); do
        measure "$job" --video "$url" --target "$work/out/job.flv" >> "$work/job"
        measure curl -s -o "$work/out/curl.flv" "$url" >> "$work/curl"
        cmp -s "$work/out/job.flv" "$work/www/v.flv" || { echo "vantrel-job saved a different file" >&2; exit 1; }
        rm -f "$work/out/"*
    done
    jw=$(cut -d' ' -f1 "$work/job" | median); cw=$(cut -d' ' -f1 "$work/curl" | median)
    jc=$(cut -d' ' -f2 "$work/job" | median); cc=$(cut -d' ' -f2 "$work/curl" | median)
    jm=$(cut -d' ' -f3 "$work/job" | sort -g | tail -1); cm=$(cut -d' ' -f3 "$work/curl" | sort -g | tail -1)
    awk -v mib="$mib" -v jw="$jw" -v cw="$cw" -v jc="$jc" -v cc="$cc" -v jm="$jm" -v cm="$cm" 'BEGIN {
        printf "%5d MiB  wall: job %.2fs curl %.2fs ratio %.2f   cpu: job %.2fs curl %.2fs ratio %.2f   peak: job %d KiB curl %d KiB\n",
            mib, jw, cw, (cw > 0 ? jw / cw : 0), jc, cc, (cc > 0 ? jc / cc : 0), jm, cm }'
    rm -f "$work/www/v.flv"
done
