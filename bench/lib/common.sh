# The steps the bench scripts share; sourced by them after `set -euo pipefail`, with $build set.
#   bench_need TARGETS -- COMMANDS   the built programs (paths) and the commands a bench runs; it ends
#                                    with what to build or install when one is missing
#   bench_rounds ROUNDS              1 to 100, else it ends
#   bench_work NAME                  $work: a folder of its own under the build folder (on disk, not tmpfs:
#                                    files are written where a download would go), removed at the end with
#                                    every process in bench_pids and the nginx started in it
#   bench_nginx [HTTP_LINES]         nginx on a free loopback port ($port) serving $work/www, started and
#                                    answering (bounded wait)
#   measure FILE COMMAND...          appends "wall cpu peak_kib" of one run of COMMAND, which must succeed
#   median, column_median NAME N, column_max NAME N, same_file PATH WHO (against $work/www/v.flv)

# Every fetch goes straight to the server on loopback.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

bench_need() {
    local built=() commands=() item into=built
    for item in "$@"; do
        if [ "$item" = -- ]; then into=commands; continue; fi
        if [ $into = built ]; then built+=("$item"); else commands+=("$item"); fi
    done
    for item in "${built[@]}"; do
        [ -x "$item" ] || { echo "build $item first (target $(basename "$item"))" >&2; exit 1; }
    done
    for item in "${commands[@]}"; do
        command -v "$item" >/dev/null || { echo "$item is not installed" >&2; exit 1; }
    done
}

bench_rounds() {
    [[ "$1" =~ ^[1-9][0-9]*$ ]] && [ "$1" -le 100 ] || { echo "ROUNDS: 1 to 100" >&2; exit 2; }
}

bench_pids=()
bench_cleanup() {
    local pid
    for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work"
}
bench_work() {
    work=$(mktemp -d "$build/$1.XXXXXX")
    trap bench_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    mkdir -p "$work/www" "$work/out" "$work/tmp"
    chmod a+rx "$work" "$work/www" # nginx workers may run as another user
}

bench_nginx() {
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
    ${1:-}
    server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
    nginx -c "$work/nginx.conf" -p "$work"
    local tries
    for ((tries = 0; tries < 50; tries++)); do
        curl -s -o /dev/null "http://127.0.0.1:$port/" && return 0
        sleep 0.1
    done
    echo "nginx did not answer on 127.0.0.1:$port" >&2
    exit 1
}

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

# bench_report INDENT LABEL:RECORD LABEL:RECORD LABEL:RECORD   each round's wall seconds, then the medians of
# wall and CPU seconds and the peak memory of the three records in $work, with the first's ratios to the
# other two.
bench_report() {
    local indent=$1 labels=() records=() item
    shift
    for item in "$@"; do labels+=("${item%%:*}"); records+=("${item#*:}"); done
    printf '%swall per round: %s %s | %s %s | %s %s\n' "$indent" \
        "${labels[0]}" "$(cut -d' ' -f1 "$work/${records[0]}" | xargs)" \
        "${labels[1]}" "$(cut -d' ' -f1 "$work/${records[1]}" | xargs)" \
        "${labels[2]}" "$(cut -d' ' -f1 "$work/${records[2]}" | xargs)"
    local wall=() cpu=() peak=() record
    for record in "${records[@]}"; do
        wall+=("$(column_median "$record" 1)"); cpu+=("$(column_median "$record" 2)")
        peak+=("$(column_max "$record" 3)")
    done
    awk -v pad="$indent" -v l="${labels[*]}" -v w="${wall[*]}" -v c="${cpu[*]}" -v m="${peak[*]}" '
        function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
        function line(what, v, unit) {
            printf "%s%s %s %.2f%s %s %.2f%s %s %.2f%s   %s/%s %s  %s/%s %s\n", pad, what, L[1], v[1], unit,
                L[2], v[2], unit, L[3], v[3], unit, L[1], L[2], ratio(v[1], v[2]), L[1], L[3], ratio(v[1], v[3])
        }
        BEGIN {
            split(l, L, " "); split(w, W, " "); split(c, C, " "); split(m, M, " ")
            line("median wall:", W, "s"); line("median cpu: ", C, "s")
            printf "%speak memory: %s %d KiB %s %d KiB %s %d KiB\n", pad, L[1], M[1], L[2], M[2], L[3], M[3]
        }'
}
