# Sourced by scripts/run, scripts/test and scripts/install: installs the Debian packages they need, only what
# is missing, so a machine that has everything is left alone.

# The Debian release the lists are for: the one this machine runs (bookworm is Debian 12, trixie 13), or
# VANTREL_DEBIAN set by hand (the Debian 13 run of scripts/test reads the list for trixie on a Debian 12 host).
vantrel_debian_release() {
    if [ -n "${VANTREL_DEBIAN:-}" ]; then
        echo "$VANTREL_DEBIAN"
    else
        (. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-bookworm}") || echo bookworm
    fi
}

# What building and running the program needs (a virtual display for a machine without one; zlib for the
# encoded answers some servers send; fontconfig for the window's fonts; libproxy's tool, which the download
# asks for the system's proxy in a child process; Qt's translation tools, which build the program's
# translations, Qt's own translations for the boxes' buttons, and a font with Chinese letters; Qt's platform
# headers, libwayland-client and the Wayland protocols with their scanner, for the request for attention
# that Qt's Wayland plugin does not make; OpenSSL's headers for https, its tool and the system's trust store).
VANTREL_RUN_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-webengine-dev qt6-wayland libxcb1-dev
    libfontconfig-dev libwayland-dev wayland-protocols libwayland-bin
    xvfb xauth fonts-liberation libqt6svg6
    zlib1g-dev libproxy-tools
    libssl-dev openssl ca-certificates
    qt6-l10n-tools qt6-tools-dev qt6-translations-l10n fonts-wqy-microhei
)
# What scripts/package needs besides the first list (which holds the package's Build-Depends): the compilers
# that dpkg-buildpackage asks for (build-essential), debhelper, dpkg-dev and fakeroot build it, lintian checks
# it.
VANTREL_PACKAGE_TOOLS=(build-essential debhelper dpkg-dev fakeroot lintian)
# What the tests need besides: GoogleTest, the real peers (squid, and crypt for its password file), the
# sanitizer and fuzz compiler, the Wayland compositor, the desktop metadata validators, the menu tools, a
# session bus (dbus-run-session), the accessibility bus with its Python client and a clipboard tool for the
# tests that work the program as assistive technology does; the screen reader with its speech server and the
# settings tools for the test that listens to Orca; the real desktops of tests/desktop: openbox with tint2
# and the X tools that drive and read them, sway with XWayland and the Wayland tools, and the headers the
# virtual seat's client is built with; the notification service and a file manager that offers
# org.freedesktop.FileManager1, for the test of a job's end on the desktop, with the tool by which xdg-open
# tells a file's type outside a named desktop (file), and gvfs's FUSE mount, which comes with GNOME and such
# file managers on a desktop user's machine, so the tests run beside it as they would there; the tool that
# names the user's Videos folder, for the install test; the test's own certificates (Python's cryptography)
# and the browser's trust store tool (NSS), curl and wget for the benchmarks beside them; the tools that
# build the Debian package and check it.
VANTREL_TEST_PACKAGES=(
    libgtest-dev nginx-light tinyproxy squid libcrypt-dev clang clang-format
    libxfixes-dev weston desktop-file-utils appstream xdg-utils
    dbus-daemon at-spi2-core python3-pyatspi xclip
    orca speech-dispatcher libglib2.0-bin dconf-gsettings-backend dconf-service bsdutils
    openbox tint2 x11-utils xdotool wmctrl
    sway xwayland wtype wl-clipboard libwayland-dev libxkbcommon-dev
    dunst thunar file gvfs-fuse xdg-user-dirs
    python3-cryptography libnss3-tools curl wget
    "${VANTREL_PACKAGE_TOOLS[@]}"
)
# Where the releases differ.
case "$(vantrel_debian_release)" in
trixie)
    # Debian 13: Boost 1.83 and clang 19's runtime (libFuzzer); Qt 6.8 draws SVG pictures, the 512x512
    # window icon among them, only with its image plugin, which is a package of its own there; libproxy 0.5
    # runs PAC scripts itself (libproxy1-plugin-webkit is only a transitional package).
    VANTREL_RUN_PACKAGES+=(libboost1.83-dev qt6-svg-plugins)
    VANTREL_TEST_PACKAGES+=(libclang-rt-19-dev)
    ;;
*)
    # Debian 12: Boost 1.81 and clang 14's runtime; libproxy 0.4 runs PAC scripts only with its WebKit
    # runner, without which a PAC script is fetched and then ignored; debootstrap makes the Debian 13 root
    # that scripts/test runs the suite in as well. The compositors' tests of tests/desktop run here: KWin with
    # the fake-input protocol its input client is generated from, GNOME Shell (mutter) with its RemoteDesktop
    # input and Eval, and Python's D-Bus for both. (On Debian 13, KWin 6 and GNOME 48 pass every check of
    # those tests but one: a native window's demand for attention is not withdrawn once it is activated while
    # its box is up. Until that holds they are not in Debian 13's list, and the tests skip there.)
    VANTREL_RUN_PACKAGES+=(libboost1.81-dev libproxy1-plugin-webkit)
    VANTREL_TEST_PACKAGES+=(libclang-rt-14-dev debootstrap
        kwin-wayland plasma-wayland-protocols mutter gnome-shell python3-dbus python3-gi)
    ;;
esac
VANTREL_TEST_PACKAGES=("${VANTREL_RUN_PACKAGES[@]}" "${VANTREL_TEST_PACKAGES[@]}")

# vantrel_setup PACKAGE...: installs those of the packages that are missing.
vantrel_setup() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    # Debian starts nginx, tinyproxy and squid as services when they are installed; the tests start their own.
    local policy=/usr/sbin/policy-rc.d placed=
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
        "${sudo[@]}" chmod 755 "$policy"
        placed=yes
    fi
    local status=0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -q || status=$?
    [ $status -eq 0 ] && { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
        --no-install-recommends "${missing[@]}" || status=$?; }
    [ -n "$placed" ] && "${sudo[@]}" rm -f "$policy"
    return $status
}

# vantrel_copy_sources FOLDER: the clone's files as they are now (committed or not, the ignored ones left
# out) into FOLDER; outside a clone (a copy of one, as in the Debian 13 root) every file but build/.
vantrel_copy_sources() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    if ! git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        tar -C "$top" --exclude=./build -cf - . | tar -xf - -C "$1"
        return
    fi
    (cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
        tar --null -T - -cf -) | tar -xf - -C "$1"
}

# vantrel_build PRESET [CMAKE ARGUMENT...]: configures with the preset (and the extra arguments) and
# builds that preset's targets.
vantrel_build() {
    local top preset=$1
    shift
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    (cd "$top" && cmake --preset "$preset" "$@" && cmake --build --preset "$preset" --parallel "$(nproc)")
}
