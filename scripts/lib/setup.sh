# Sourced by scripts/run and scripts/test: installs the Debian packages the build and the tests need.
# Installs only what is missing, so a machine that has everything is left alone.

VANTREL_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-webengine-dev libboost1.81-dev libgtest-dev libxcb1-dev libxfixes-dev
    xvfb xauth fonts-liberation nginx-light tinyproxy
    clang libclang-rt-14-dev
)

vantrel_setup() {
    local missing=()
    local pkg
    for pkg in "${VANTREL_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds the program into build/ (extra arguments go to CMake's configure step).
vantrel_build() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    cmake -S "$top" -B "$top/build" -G Ninja "$@"
    cmake --build "$top/build" --parallel "$(nproc)"
}
