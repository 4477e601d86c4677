# Run by scripts/test-package inside a minimal root where the package is installed, from /vantrel (which
# holds the demo site): `run` starts the installed program as a user who is not root and has it download a
# pasted link; `remove` removes and purges the package and checks what stays. VIDEO_HOST and MAKER_HOST are
# the hosts the package is built with; they lead to the demo site on this root's loopback.
set -euo pipefail

user=viewer
video=paper-boat-race
home=/home/$user

fail() {
    echo "package check: FAIL: $*" >&2
    exit 1
}
# wait_for TRIES COMMAND...: true once the command is, tried every half second, at most TRIES times.
wait_for() {
    local tries=$1
    shift
    for ((; tries > 0; tries--)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.5
    done
    return 1
}

# As the user: the X server, the window manager, the program started from a folder of its own (where a
# menu would start it), the link pasted on the logo through the X server.
as_user() {
    export DISPLAY=:7 HOME=$home
    Xvfb :7 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    wait_for 60 test -S /tmp/.X11-unix/X7 || fail "Xvfb did not start"
    openbox --sm-disable >/dev/null 2>&1 &
    wait_for 60 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
    mkdir -p "$home/started-here"
    cd "$home/started-here"
    vantrel >"$home/program.log" 2>&1 &
    local program=$! window
    wait_for 240 sh -c "xdotool search --onlyvisible --pid $program --name '^Vantrel ' | grep -q ." ||
        fail "the program's window did not show: $(cat "$home/program.log")"
    window=$(xdotool search --onlyvisible --pid "$program" --name '^Vantrel ' | head -n 1)
    printf 'http://%s/index/%s.html' "$VIDEO_HOST" "$video" | xclip -selection clipboard -i
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # On the logo, below the caption and the frame.
    xdotool mousemove $((X + 4 + 7 + 150)) $((Y + 55 + 7 + 75)) click 1
    wait_for 20 sh -c "xprop -root _NET_ACTIVE_WINDOW | grep -qi \"$(printf '0x%x' "$window")\"" ||
        fail "the window did not take the focus"
    xdotool key ctrl+v
    local saved=$home/Videos/Vantrel/$video.flv
    wait_for 240 sh -c "xdotool search --onlyvisible --pid $program --name '^Congratulation\$' | grep -q ." ||
        fail "no finished question: $(cat "$home/program.log"); in the home: $(find "$home")"
    [ -f "$saved" ] || fail "the video is not in ~/Videos/Vantrel: $(find "$home")"
    [ "$(stat -c %s "$saved")" -eq $((64 * 1024)) ] || fail "the video has $(stat -c %s "$saved") bytes"
    [ -f "$home/.cache/vantrel/youtube.0" ] || fail "the scratch page is not in ~/.cache/vantrel"
    [ -z "$(ls -A "$home/started-here")" ] || fail "written where the program started: $(ls -A "$home/started-here")"
    kill "$program"
    wait "$program" || true
    echo "the video arrived in $saved"
}

case $1 in
run)
    echo "127.0.0.1 ${VIDEO_HOST%%:*} ${MAKER_HOST%%:*}" >>/etc/hosts
    /vantrel/demo-site --port 80 --host-name "$VIDEO_HOST" >/tmp/site.log 2>&1 &
    wait_for 60 grep -q '^listening ' /tmp/site.log || fail "the demo site did not start: $(cat /tmp/site.log)"
    id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
    # The browser's sandbox needs user namespaces, which the kernel refuses inside a chroot.
    runuser -u "$user" -- env VIDEO_HOST="$VIDEO_HOST" QTWEBENGINE_DISABLE_SANDBOX=1 \
        bash /vantrel/package-check.sh as-user
    ;;
as-user)
    as_user
    ;;
remove)
    export DEBIAN_FRONTEND=noninteractive
    dpkg-query -L vantrel >/tmp/files
    apt-get remove -y -q vantrel
    # A package without configuration files is gone with the remove, and apt knows it no more: then dpkg
    # purges what is left of its record.
    if dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -q config-files; then
        apt-get purge -y -q vantrel
    else
        dpkg --purge vantrel
    fi
    dpkg-query -W -f='${Status}' vantrel 2>/dev/null | grep -qx 'install ok installed\|deinstall ok config-files' && fail "vantrel is still known to dpkg"
    while IFS= read -r path; do
        [ -f "$path" ] || [ -L "$path" ] && fail "left after the purge: $path"
    done </tmp/files
    left=$(find /usr /etc -iname '*vantrel*' -print)
    [ -z "$left" ] || fail "left in /usr or /etc: $left"
    [ -f "$home/Videos/Vantrel/$video.flv" ] || fail "the user's video went with the package"
    echo "removed and purged; the user's video stays"
    ;;
*)
    fail "usage: package-check.sh run|as-user|remove"
    ;;
esac
