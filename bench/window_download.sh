#!/usr/bin/env bash
# The window's own download against `vantrel-job --page`: nginx on loopback serves a start page, a video
# page and its video of MIB MiB (random bytes); `vantrel-window-download` starts the program's window on
# that site, drops the video page's link onto the logo through the drop target each round and times it to
# the finished question, and runs `vantrel-job --page` on the same link, in turns. It prints each round,
# the medians of wall and CPU seconds (the window's CPU is its own process's, without the browser's helper
# processes), window/job, the gauge's paints per download, and how long one posted UI event waits to be
# handled, idle and during the window's download. Runs on a virtual display (xvfb-run) when there is none.
#   bench/window_download.sh [BUILD_DIR] [ROUNDS] [MIB]     (build/, 5 rounds, 1024 MiB)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "no display and no xvfb-run" >&2; exit 1; }
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-5}
mib=${3:-1024}
bench=$build/bench/vantrel-window-download
job=$build/tools/vantrel-job
for tool in "$bench" "$job"; do
    [ -x "$tool" ] || { echo "build $tool first (targets vantrel-window-download vantrel-job)" >&2; exit 1; }
done
for command in nginx curl; do
    command -v "$command" >/dev/null || { echo "$command is not installed" >&2; exit 1; }
done
[[ "$rounds" =~ ^[1-9][0-9]*$ ]] && [ "$rounds" -le 100 ] || { echo "ROUNDS: 1 to 100" >&2; exit 2; }
[[ "$mib" =~ ^[1-9][0-9]*$ ]] && [ "$mib" -le 4096 ] || { echo "MIB: 1 to 4096" >&2; exit 2; }

# Every fetch goes straight to nginx.
unset http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
# On disk, not tmpfs: the videos are written where a download would go.
work=$(mktemp -d "$build/bench-window-download.XXXXXX")
cleanup() {
    [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$work/www/index" "$work/tmp" "$work/window" "$work/job"
chmod a+rx "$work" "$work/www" "$work/www/index" # nginx workers may run as another user
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
site=http://127.0.0.1:$port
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
    types { text/html html; video/x-flv flv; }
    server { listen 127.0.0.1:$port; root $work/www; }
}
CONF
# The start page the window shows, with the link the bench drops; the video page names the video by its
# thumbnail.
cat > "$work/www/blankbreak.html" <<HTML
<html><head><title>Videos</title></head>
<body style="font-family: sans-serif"><h1>Videos</h1>
<p><a href="$site/index/large-video.html">A large video</a> ($mib MiB)</p></body></html>
HTML
cat > "$work/www/index/large-video.html" <<HTML
<html><head><meta name="embed_video_thumb_url" content="$site/large-video.jpg"></head>
<body>A large video</body></html>
HTML
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/www/large-video.flv"
chmod a+r "$work/www/"*.html "$work/www/index/"* "$work/www/large-video.flv"
nginx -c "$work/nginx.conf" -p "$work"
for ((tries = 0; tries < 50; tries++)); do
    curl -s -o /dev/null "$site/" && break
    sleep 0.1
done
# The served file's own write-back must not land on the first fetch.
sync

echo "nginx on loopback, $mib MiB, $rounds rounds in turns, display $DISPLAY"
echo "target file system: $(df -T "$work" | awk 'NR == 2 {print $1, $2, "mounted on", $7}')"
# The window's page file (youtube.0) goes into the working folder, the job's into its own.
cd "$work/window"
"$bench" --site "$site" --link "$site/index/large-video.html" --bytes "$((mib * 1024 * 1024))" \
    --program-dir "$work/window" --job "$job" --job-dir "$work/job" --rounds "$rounds" 2>"$work/stderr" ||
    { echo "the bench failed" >&2; tail -20 "$work/stderr" >&2; exit 1; }
