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
source "$top/bench/lib/common.sh"
bench_need "$bench" "$job" -- nginx curl
bench_rounds "$rounds"
[[ "$mib" =~ ^[1-9][0-9]*$ ]] && [ "$mib" -le 4096 ] || { echo "MIB: 1 to 4096" >&2; exit 2; }
bench_work bench-window-download
mkdir -p "$work/www/index" "$work/window" "$work/job"
chmod a+rx "$work/www/index"
bench_nginx "types { text/html html; video/x-flv flv; }"
site=http://127.0.0.1:$port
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
# The served file's own write-back must not land on the first fetch.
sync

echo "nginx on loopback, $mib MiB, $rounds rounds in turns, display $DISPLAY"
echo "target file system: $(df -T "$work" | awk 'NR == 2 {print $1, $2, "mounted on", $7}')"
# The window's page file (youtube.0) goes into the working folder, the job's into its own.
cd "$work/window"
"$bench" --site "$site" --link "$site/index/large-video.html" --bytes "$((mib * 1024 * 1024))" \
    --program-dir "$work/window" --job "$job" --job-dir "$work/job" --rounds "$rounds" 2>"$work/stderr" ||
    { echo "the bench failed" >&2; tail -20 "$work/stderr" >&2; exit 1; }
