# Sourced by scripts/test-debian13 and scripts/test-package: makes a Debian root with debootstrap (minbase)
# from the archive this machine's apt already uses, and runs commands in it inside private mount, network
# and PID namespaces. The caller sets root_tag (the word its messages start with) and, before calling enter,
# root (the root's folder) and work (a folder of the host seen in the root as /vantrel).

say() { echo "== $root_tag: $*"; }
die() {
    echo "$root_tag: FAIL: $*" >&2
    exit 1
}
# bounded SECONDS WHAT COMMAND...: runs the command within the bound; a failure or an overrun ends the run.
bounded() {
    local seconds=$1 what=$2 status=0
    shift 2
    timeout --kill-after=30 "$seconds" "$@" || status=$?
    [ "$status" -eq 124 ] && die "$what did not end within $seconds s"
    [ "$status" -eq 0 ] || die "$what failed (status $status)"
}

# The archive: the first source of this machine's apt that serves its own release's main suite.
host_archive() {
    local codename
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    {
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -e "$file" ] || continue
            awk -v suite="$codename" '
                /^[[:space:]]*$/ { if (uri != "" && found) { print uri; done = 1; exit } uri = ""; found = 0; next }
                /^URIs:/ { uri = $2 }
                /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
                END { if (!done && uri != "" && found) print uri }' "$file"
        done
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            awk -v suite="$codename" '$1 == "deb" { for (i = 2; i < NF; i++) if ($i !~ /^\[/ && $(i + 1) == suite) { print $i; break } }'
    } | head -n 1
}

# root_prerequisites: the tools are there, the archive is known (in $archive and $security), and the
# namespaces and mounts work, so that a machine that refuses them says so at once.
root_prerequisites() {
    local tool error
    for tool in debootstrap unshare chroot mount ip timeout git; do
        command -v "$tool" >/dev/null || die "$tool is missing (Debian packages debootstrap, util-linux, iproute2, git)"
    done
    archive=$(host_archive || true)
    [ -n "$archive" ] || die "no source of this machine's apt serves its release; cannot tell which archive to use"
    archive=${archive%/}
    security=${archive%/debian}/debian-security
    if ! error=$(unshare --mount --net --pid --fork sh -c 'mount --make-rprivate / && mount -t tmpfs tmpfs /mnt && ip link set lo up' 2>&1); then
        die "this machine refuses private mount, network or PID namespaces, or mounts in them: $error"
    fi
}

# enter SECONDS WHAT NETWORK COMMAND: runs the shell command in the root, within the bound, inside private mount and PID namespaces, and a
# private network with only loopback unless NETWORK is "host" (the package installation, which needs the
# archive). /proc, a minimal /dev, /tmp, /run and /dev/shm are the namespace's own.
enter() {
    local seconds=$1 what=$2 network=$3 command=$4 net=(--net)
    [ "$network" = host ] && net=()
    bounded "$seconds" "$what" unshare --mount --pid --fork --kill-child "${net[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        ROOT="$root" WORK="$work" NETWORK="$network" COMMAND="$command" bash -euc '
        mount --make-rprivate /
        [ "$NETWORK" = host ] || ip link set lo up
        mount --bind "$ROOT" "$ROOT"
        mount -t proc -o nosuid,nodev,noexec proc "$ROOT/proc"
        mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$ROOT/sys"
        mount -t tmpfs -o mode=755,nosuid tmpfs "$ROOT/dev"
        for node in "null c 1 3" "zero c 1 5" "full c 1 7" "random c 1 8" "urandom c 1 9" "tty c 5 0"; do
            set -- $node
            mknod -m 666 "$ROOT/dev/$1" "$2" "$3" "$4"
        done
        mkdir "$ROOT/dev/pts" "$ROOT/dev/shm"
        mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$ROOT/dev/pts"
        ln -s pts/ptmx "$ROOT/dev/ptmx"
        ln -s /proc/self/fd "$ROOT/dev/fd"
        ln -s /proc/self/fd/0 "$ROOT/dev/stdin"
        ln -s /proc/self/fd/1 "$ROOT/dev/stdout"
        ln -s /proc/self/fd/2 "$ROOT/dev/stderr"
        mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$ROOT/dev/shm"
        mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$ROOT/tmp"
        mount -t tmpfs -o mode=755,nosuid,nodev tmpfs "$ROOT/run"
        mkdir -p "$ROOT/vantrel" "$WORK"
        mount --bind "$WORK" "$ROOT/vantrel"
        # The shell stays the namespace'"'"'s first process (the ":" keeps it from handing over to the last
        # command), so that it collects the orphans the tests leave: a process that no one collects stays
        # listed, and a program that waits for an earlier one of its kind to go (orca --replace) waits on.
        exec chroot "$ROOT" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            LANG=C.UTF-8 HOME=/root bash -euc "$COMMAND
:"'
}

# make_root CACHE RELEASE STAMP PACKAGE...: the root $CACHE/root of RELEASE with the packages, made anew (its
# work folder $CACHE/work too) unless $CACHE/stamp holds STAMP. Sets root and work. The caller holds the
# cache's lock.
make_root() {
    local cache=$1 release=$2 stamp=$3 start
    shift 3
    root=$cache/root
    work=$cache/work
    [ "$(cat "$cache/stamp" 2>/dev/null)" = "$stamp" ] && return 0
    say "making the $release root from $archive (its packages or the archive changed)"
    rm -rf "$root" "$work" "$cache/stamp"
    start=$SECONDS
    bounded "${bound_debootstrap:-1800}" "debootstrap" debootstrap --variant=minbase --components=main "$release" \
        "$root" "$archive"
    say "debootstrap: $((SECONDS - start)) s"
    # Services never start in the root: the tests start their own servers.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 755 "$root/usr/sbin/policy-rc.d"
    printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' "$archive" "$release" \
        "$archive" "$release" "$security" "$release" >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    start=$SECONDS
    enter "${bound_packages:-2400}" "installing the packages" host "
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -q
        [ -z '$*' ] || apt-get install -y -q --no-install-recommends $*
        apt-get clean
        if command -v dbus-uuidgen >/dev/null; then dbus-uuidgen --ensure; fi"
    say "packages: $((SECONDS - start)) s"
    echo "$stamp" >"$cache/stamp"
}
