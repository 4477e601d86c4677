"""A home and settings folders of the test's own on its private session bus, for the tests that work the
program as assistive technology does: the bus's services (dconf, the accessibility bus, Orca) read and write
there, never in the caller's home, whatever the caller's HOME and XDG_* say."""
import atexit
import os
import subprocess
import tempfile

# GLib's programs (Orca, Thunar, the shell) stay with the plain file system: no gvfs daemon is started on
# the bus, and none mounts its FUSE folder into the runtime folder, which could not be removed then.
NO_GVFS = {"GIO_USE_VFS": "local", "GIO_USE_VOLUME_MONITOR": "unix", "GVFS_DISABLE_FUSE": "1"}


def private_session(*folders):
    """Makes the folders and points the environment, and the bus's activation environment, at them; set
    before anything starts the bus's services. `folders` are more folders to make in it."""
    folder = tempfile.TemporaryDirectory()
    root = folder.name
    for name in ("home", "config", "cache", "data", "runtime", *folders):
        os.makedirs(os.path.join(root, name), mode=0o700)
    os.environ.update(HOME=os.path.join(root, "home"), XDG_CONFIG_HOME=os.path.join(root, "config"),
                      XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_DATA_HOME=os.path.join(root, "data"),
                      XDG_RUNTIME_DIR=os.path.join(root, "runtime"))
    os.environ.update(NO_GVFS)
    os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    names = ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "DISPLAY",
             "XAUTHORITY", *NO_GVFS)
    tell_the_bus({n: os.environ[n] for n in names if n in os.environ})
    atexit.register(end_session, folder)
    return folder


def tell_the_bus(environment):
    """Sets the session bus's activation environment: what the services it starts get."""
    text = "{" + ", ".join(f"'{name}': '{value}'" for name, value in environment.items()) + "}"
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.UpdateActivationEnvironment",
                    text], check=True, stdout=subprocess.DEVNULL, timeout=20)


def end_session(folder):
    """Removes the session's folders, after taking away what a service mounted inside them."""
    unmount_below(folder.name)
    folder.cleanup()


def unmount_below(folder):
    """Unmounts what a service of the session mounted inside its folders (a FUSE file system of a gvfs
    started before the session's settings), so that the folders can be removed."""
    prefix = os.path.realpath(folder) + "/"
    with open("/proc/self/mountinfo") as mounts:
        points = [line.split()[4] for line in mounts]
    for point in sorted((p for p in points if p.startswith(prefix)), key=len, reverse=True):
        subprocess.run(["umount", "--lazy", point], timeout=20, check=False)
