#!/usr/bin/env bash
# A picture of the window in each of the program's languages, against the demo site, under a virtual X
# server: the language from LANGUAGE as a user's locale gives it. The pictures land in OUT_DIR as
# window-LANGUAGE.png (docs/ keeps a copy of each); the test fails when one is not taken.
# Usage: language_pictures.sh SITE_PROGRAM DEMO_SITE OUT_DIR
set -euo pipefail

site_program=$1
demo_site=$2
out=$3
work=$(mktemp -d)
site_pid=
cleanup() {
    [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$out" "$work/program"
"$demo_site" --port 0 >"$work/site.out" &
site_pid=$!
for ((tries = 0; tries < 100; tries++)); do
    grep -q '^listening ' "$work/site.out" && break
    sleep 0.1
done
site=$(sed -n 's/^listening //p' "$work/site.out")
[ -n "$site" ] || { echo "the demo site did not start" >&2; exit 1; }
case $site in http://*) ;; *) site=http://$site ;; esac

failures=0
for language in de fr es pt_BR zh_CN; do
    picture="$out/window-$language.png"
    rm -f "$picture"
    LANGUAGE=$language LANG=C.UTF-8 LC_ALL='' HOME="$work/home" \
        timeout 120 xvfb-run -a -s "-screen 0 1280x1024x24" "$site_program" "$site" "$work/program/" \
        --screenshot "$picture" --quit-after-screenshot >/dev/null 2>"$work/$language.err" || true
    if [ "$(od -An -tx1 -N8 "$picture" 2>/dev/null | tr -d ' ')" = 89504e470d0a1a0a ]; then
        echo "$language: $picture"
    else
        echo "FAIL: no picture in $language: $(tail -3 "$work/$language.err")" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
