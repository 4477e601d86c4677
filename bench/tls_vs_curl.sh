#!/usr/bin/env bash
# Times `vantrel-job --video` against `curl -s -o` and `wget -q -O` on 1 GiB served by nginx over https
# (TLS 1.3, TLS_AES_128_GCM_SHA256, an ECDSA P-256 certificate from a CA made here) on loopback, run in
# turns and written to a file on disk that is removed after each run. Each tool trusts the CA alone:
# vantrel through SSL_CERT_FILE, curl through --cacert, wget through --ca-certificate.
# Prints each round's wall seconds and, per tool, the median wall and CPU (user + system) seconds and peak
# memory, and the ratios to curl. Then the cost of the handshake at a download's start: vantrel-handshake-bench
# fetches a 16 KiB file FETCHES times over https and over plain http from the same nginx, in turns, each by
# a new client, and prints the medians.
#   bench/tls_vs_curl.sh [BUILD_DIR] [ROUNDS] [MIB] [FETCHES]
# BUILD_DIR defaults to build/, ROUNDS to 5, MIB to 1024, FETCHES to 200.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-5}
mib=${3:-1024}
fetches=${4:-200}
job=$build/tools/vantrel-job
handshake=$build/bench/vantrel-handshake-bench
source "$top/bench/lib/common.sh"
bench_need "$job" "$handshake" -- nginx curl wget openssl /usr/bin/time
bench_rounds "$rounds"
[[ "$mib" =~ ^[1-9][0-9]*$ ]] || { echo "MIB: a whole number" >&2; exit 2; }
bench_work bench-tls

# A CA and a server certificate for 127.0.0.1 signed by it.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=bench-ca \
    -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 \
    -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$work/ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
    -extfile "$work/ext" -out "$work/server.pem" 2>/dev/null
chmod a+r "$work/server.key"

# nginx's plain server ($port, for the handshake's comparison) and, beside it, the TLS one. Whole 16 KiB
# records, as a busy server sends them.
tls=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
bench_nginx "server {
        listen 127.0.0.1:$tls ssl;
        root $work/www;
        ssl_certificate $work/server.pem;
        ssl_certificate_key $work/server.key;
        ssl_protocols TLSv1.3;
        ssl_conf_command Ciphersuites TLS_AES_128_GCM_SHA256;
        ssl_buffer_size 16k;
    }"
plain=$port
url="https://127.0.0.1:$tls/v.flv"

# Runs tool number $1 (0 vantrel, 1 curl, 2 wget) once into its own file, measured into its record.
fetch() {
    case $1 in
    0)
        measure "$work/job" env SSL_CERT_FILE="$work/ca.pem" "$job" --video "$url" --target "$work/out/job.flv"
        same_file "$work/out/job.flv" vantrel-job ;;
    1)
        measure "$work/curl" curl -s --noproxy '*' --cacert "$work/ca.pem" -o "$work/out/curl.flv" "$url"
        same_file "$work/out/curl.flv" curl ;;
    2)
        measure "$work/wget" wget -q --no-proxy --ca-certificate="$work/ca.pem" -O "$work/out/wget.flv" "$url"
        same_file "$work/out/wget.flv" wget ;;
    esac
    rm -f "$work/out/"*
}

head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/www/v.flv"
echo "nginx over TLS 1.3 (TLS_AES_128_GCM_SHA256) on loopback, $mib MiB, $rounds rounds in turns, files removed"
echo "target file system: $(df -T "$work/out" | awk 'NR == 2 {print $1, $2, "mounted on", $7}')"
sync
: > "$work/job"; : > "$work/curl"; : > "$work/wget"
for ((round = 0; round < rounds; round++)); do
    # Each round starts with the next tool, so none always follows the same one.
    for ((turn = 0; turn < 3; turn++)); do fetch $(((round + turn) % 3)); done
done
bench_report "" vantrel:job curl:curl wget:wget

head -c 16384 /dev/urandom > "$work/www/small.flv"
echo "the handshake at a download's start: 16 KiB, $fetches fetches of each"
SSL_CERT_FILE="$work/ca.pem" "$handshake" "http://127.0.0.1:$plain/small.flv" \
    "https://127.0.0.1:$tls/small.flv" "$fetches"
