#!/usr/bin/env bash
# Installs the built program as a user would, into a temporary folder whose name needs quoting in a desktop
# entry, with a temporary home; checks the program folder and the registration in the menu and icon theme,
# runs the freedesktop validators on the installed files, starts the installed program on a virtual X
# server against the demo site, checks the TGZ, and uninstalls.
# Usage: install_test.sh BUILD_DIR DEMO_SITE_PROGRAM MAKER_HOST
set -euo pipefail

build=$1
demo_site=$2
maker_host=${3%%:*}
id=com.vantrel_soft.Vantrel

work=$(mktemp -d)
site_pid=
cleanup() {
    [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Every file and link under $1, relative to it, sorted.
listing() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }
expect_listing() {
    local what=$1 folder=$2 expected=$3 actual
    actual=$(listing "$folder")
    [ "$actual" = "$expected" ] || fail "$what: files differ from the expected ones:$(diff <(echo "$expected") <(echo "$actual") | sed 's/^/  /')"
}
# Width and height of a PNG, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }

folder_files="register
share/applications/$id.desktop
share/icons/hicolor/128x128/apps/$id.png
share/icons/hicolor/256x256/apps/$id.png
share/icons/hicolor/48x48/apps/$id.png
share/icons/hicolor/scalable/apps/$id.svg
share/metainfo/$id.metainfo.xml
uninstall
vantrel"
registered_files="applications/$id.desktop
icons/hicolor/128x128/apps/$id.png
icons/hicolor/256x256/apps/$id.png
icons/hicolor/48x48/apps/$id.png
icons/hicolor/scalable/apps/$id.svg"

export HOME=$work/home
unset XDG_DATA_HOME
# The caches and settings that other tools write (appstreamcli keeps a cache) are not ours: they go beside
# the home, so that the home holds only what the install and the uninstall did.
export XDG_CACHE_HOME=$work/tools-cache XDG_CONFIG_HOME=$work/tools-config
mkdir -p "$HOME/.local/share/applications"
# Another program's entry, which neither the install nor the uninstall may touch.
echo "[Desktop Entry]" >"$HOME/.local/share/applications/other.desktop"
# Blanks and a percent sign: both need escaping in the entry's Exec.
prefix="$work/opt/my apps 100%/vantrel"

echo "== cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix"

expect_listing "program folder" "$prefix" "$(LC_ALL=C sort <<<"$folder_files
share/vantrel/registered")"
expect_listing "user's data folder" "$HOME/.local/share" "$(LC_ALL=C sort <<<"$registered_files
applications/other.desktop")"
[ -x "$prefix/vantrel" ] || fail "the program is not executable"
if readelf -d "$prefix/vantrel" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "the installed program looks for libraries in the build tree"
fi
while IFS= read -r part; do
    cmp -s "$prefix/share/$part" "$HOME/.local/share/$part" || fail "$part: registered copy differs"
done <<<"$registered_files"
for pixels in 48 128 256; do
    size=$(png_size "$prefix/share/icons/hicolor/${pixels}x${pixels}/apps/$id.png")
    [ "$size" = "${pixels}x${pixels}" ] || fail "the ${pixels}x${pixels} icon is $size"
done

entry="$prefix/share/applications/$id.desktop"
grep -qxF "Exec=\"$work/opt/my apps 100%%/vantrel/vantrel\"" "$entry" || fail "Exec: $(grep '^Exec=' "$entry")"
grep -qxF "TryExec=$prefix/vantrel" "$entry" || fail "TryExec: $(grep '^TryExec=' "$entry")"
grep -qxF "Path=$prefix" "$entry" || fail "Path: $(grep '^Path=' "$entry")"

echo "== desktop-file-validate"
for file in "$entry" "$HOME/.local/share/applications/$id.desktop"; do
    if ! output=$(desktop-file-validate "$file" 2>&1) || [ -n "$output" ]; then
        fail "desktop-file-validate $file: $output"
    fi
done
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"

echo "== the installed program on a virtual X server"
"$demo_site" --port 0 >"$work/site.out" &
site_pid=$!
for ((tries = 0; tries < 100; tries++)); do
    grep -q '^listening ' "$work/site.out" && break
    sleep 0.1
done
site=$(sed -n 's/^listening //p' "$work/site.out")
[ -n "$site" ] || fail "the demo site did not start"
# The browser finds the maker's host on the demo site, and no other host at all. The program runs where a
# menu starts it, with a home of its own, so that the install's home holds only what the install put there.
shot="$work/window.png"
status=0
(
    cd "$prefix"
    HOME="$work/program-home" XDG_CACHE_HOME="$work/program-home/.cache" \
        XDG_CONFIG_HOME="$work/program-home/.config" XDG_DATA_HOME="$work/program-home/.local/share" \
        QTWEBENGINE_CHROMIUM_FLAGS="--host-resolver-rules=\"MAP $maker_host $site, MAP * ~NOTFOUND\"" \
        timeout 180 xvfb-run -a -s "-screen 0 1280x1024x24" "$prefix/vantrel" --screenshot "$shot" \
        --quit-after-screenshot
) || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status"
[ "$(od -An -tx1 -N8 "$shot" 2>/dev/null | tr -d ' ')" = 89504e470d0a1a0a ] || fail "no picture of the window"

echo "== CPack TGZ"
cpack -G TGZ --config "$build/CPackConfig.cmake" -B "$work/pack" >"$work/cpack.out" || fail "cpack: $(cat "$work/cpack.out")"
archive=$(find "$work/pack" -maxdepth 1 -name 'vantrel-*.tar.gz' | head -n 1)
if [ -z "$archive" ]; then
    fail "cpack made no vantrel-*.tar.gz"
else
    mkdir "$work/unpacked"
    tar -xzf "$archive" -C "$work/unpacked"
    top=$(find "$work/unpacked" -mindepth 1 -maxdepth 1)
    expect_listing "archive" "$top" "$folder_files"
    grep -q "$work" "$top/share/applications/$id.desktop" && fail "the archive's entry names the packing folder"
fi

# What the program leaves in its folder: a video, a video cut off by a closed window, the scratch page.
mkdir -p "$prefix/My Videos"
echo video >"$prefix/My Videos/cats-on-a-treadmill.flv"
echo part >"$prefix/My Videos/sunrise.flv.down"
echo page >"$prefix/youtube.0"

echo "== uninstall"
"$prefix/uninstall"
expect_listing "program folder after the uninstall" "$prefix" "My Videos/cats-on-a-treadmill.flv
My Videos/sunrise.flv.down"
expect_listing "home after the uninstall" "$HOME" ".local/share/applications/other.desktop"
[ "$(find "$HOME" -mindepth 1 -type d | LC_ALL=C sort | tr '\n' ' ')" = "$HOME/.local $HOME/.local/share $HOME/.local/share/applications " ] ||
    fail "folders left in home: $(find "$HOME" -mindepth 1 -type d)"

echo "== installed with XDG_DATA_HOME set, installed again over it, uninstalled with it unset"
rm -rf "$HOME" "$prefix"
export XDG_DATA_HOME="$work/data"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
expect_listing "data folder" "$XDG_DATA_HOME" "$registered_files"
[ ! -e "$HOME" ] || fail "the install wrote into home: $(find "$HOME")"
unset XDG_DATA_HOME
"$prefix/uninstall" >/dev/null
[ ! -e "$work/data" ] || fail "left in the data folder: $(find "$work/data")"
[ ! -e "$prefix" ] || fail "left in the program folder: $(find "$prefix")"

echo "== two installations: the later one's registration outlives the earlier one's uninstall"
other="$work/other/vantrel"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$other" >/dev/null
"$prefix/uninstall" >/dev/null
expect_listing "data folder" "$HOME/.local/share" "$registered_files"
grep -qxF "Path=$other" "$HOME/.local/share/applications/$id.desktop" || fail "the menu entry is not the later install's"
"$other/uninstall" >/dev/null
# The folders the earlier install made stay, since the later one did not make them; no file stays.
[ -z "$(listing "$HOME")" ] || fail "left in home: $(listing "$HOME")"

echo "== the link in the user's Videos folder: made where the name is free, removed while it points here"
rm -rf "$HOME" "$prefix" "$other"
videos="$HOME/Vidéos"
# The user's folders are named in the settings folder this test gives the tools (XDG_CONFIG_HOME).
mkdir -p "$videos" "$XDG_CONFIG_HOME"
echo 'XDG_VIDEOS_DIR="$HOME/Vidéos"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
[ "$(xdg-user-dir VIDEOS)" = "$videos" ] || fail "xdg-user-dir VIDEOS is $(xdg-user-dir VIDEOS)"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(readlink "$videos/Vantrel")" = "$prefix/My Videos" ] || fail "the link: $(ls -l "$videos")"
[ -d "$videos/Vantrel/" ] || fail "the link leads to no folder"
"$prefix/uninstall" >/dev/null
[ ! -e "$videos/Vantrel" ] && [ ! -L "$videos/Vantrel" ] || fail "the link stays after the uninstall"
[ ! -e "$prefix" ] || fail "left in the program folder: $(find "$prefix")"
# A name already taken, by a folder, a file or another link: register leaves it as it is, and so does the
# uninstall.
for taken in folder file link; do
    case $taken in
    folder) mkdir "$videos/Vantrel" && echo mine >"$videos/Vantrel/own.flv" ;;
    file) echo mine >"$videos/Vantrel" ;;
    link) ln -s "$HOME" "$videos/Vantrel" ;;
    esac
    before=$(ls -lR "$videos")
    cmake --install "$build" --prefix "$prefix" >/dev/null 2>&1
    [ "$(ls -lR "$videos")" = "$before" ] || fail "taken by a $taken: register changed it"
    "$prefix/uninstall" >/dev/null
    [ "$(ls -lR "$videos")" = "$before" ] || fail "taken by a $taken: the uninstall changed it"
    rm -rf "$videos/Vantrel"
done
# A link the user has pointed elsewhere since is the user's: the uninstall leaves it.
cmake --install "$build" --prefix "$prefix" >/dev/null
ln -sfn "$HOME" "$videos/Vantrel"
"$prefix/uninstall" >/dev/null
[ "$(readlink "$videos/Vantrel")" = "$HOME" ] || fail "the uninstall removed a link the user had changed"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all install checks passed"
