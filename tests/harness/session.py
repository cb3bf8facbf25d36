#!/usr/bin/python3
"""A private desktop session for the tests that need a real display,
compositor, bus or screen reader: the parts a test asks for, each started
here, waited for by a condition with a deadline and ended by its process id
however the test ends (an exception, a signal, ctest's timeout).

As a command it runs COMMAND inside the session and exits with its status,
or with 77 (ctest's skip) when a part is not installed or the command's
QtTest cases all skipped:

    session.py [--x11 [--screen WxHxD]] [--wm] [--bus] [--system-bus] [--a11y]
               [--portal PROGRAM SCHEME] [--weston | --gnome | --kwin]
               [--deadline SECONDS] -- COMMAND...

As a module: `with Session() as session: session.start_x() ...`; the test
then spawns its own programs with `session.spawn` and reads `session.env`.
ZORVANE_KEEP_LOGS=DIR keeps the parts' logs.
"""

import argparse
import ctypes
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77

# What each part needs, and where tools/deps.sh lists it.
NEEDS = {
    "Xvfb": "xvfb, tools/deps.sh test",
    "openbox": "openbox, tools/deps.sh test",
    "xprop": "x11-utils, tools/deps.sh test",
    "dbus-daemon": "dbus-daemon, tools/deps.sh test",
    "dbus-send": "dbus-bin, tools/deps.sh test",
    "/usr/libexec/at-spi-bus-launcher": "at-spi2-core, tools/deps.sh test",
    "weston": "weston, tools/deps.sh test",
    "gnome-shell": "gnome-shell, tools/deps.sh desktop",
    "kwin_wayland": "kwin-wayland, tools/deps.sh desktop",
    "speech-dispatcher": "speech-dispatcher, tools/deps.sh test",
    "/usr/bin/orca": "orca, tools/deps.sh test",
}


class Skip(Exception):
    """A part this machine does not have: the test cannot run here."""


class Failed(Exception):
    """A part that is there but did not start."""


class _ShellHung(Failed):
    pass


def wait(condition, timeout, what, process=None, step=0.02):
    """Polls CONDITION until it gives a true value, which it returns. Fails
    when PROCESS ends first or the deadline passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if process is not None and process.poll() is not None:
            raise Failed(f"{what}: ended with status {process.returncode} before it was ready")
        if time.monotonic() > deadline:
            raise Failed(f"{what}: not ready within {timeout} s")
        time.sleep(step)


def need(tool):
    if not shutil.which(tool):
        raise Skip(f"{tool} is not installed ({NEEDS.get(tool, 'tools/deps.sh test')})")
    return shutil.which(tool)


_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _own_group_ending_with_parent():
    # A SIGKILL to the harness, which no handler sees, still ends its parts.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)
    os.setpgid(0, 0)


def _group(pgid):
    """The processes of a process group, its leader first: (pid, command line)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/stat") as f:
                # The command's name in parentheses may hold spaces.
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if int(fields[2]) == pgid:
            found.append((int(pid), command))
    return sorted(found, key=lambda p: p[0] != pgid)


def _end_signal(number, _frame):
    raise SystemExit(128 + number)


# Debian's screen reader itself, with its debug log written line by line, so
# that a test reads each utterance as it is logged, and blind to readers that
# other sessions on this machine run (it would otherwise end them, or itself).
ORCA = r"""
import builtins, sys
_open = builtins.open
_log = sys.argv[sys.argv.index('--debug-file') + 1]
def _by_line(file, mode='r', *args, **kwargs):
    if file == _log and 'w' in mode and not args:
        kwargs['buffering'] = 1
    return _open(file, mode, *args, **kwargs)
builtins.open = _by_line
sys.argv[0] = '/usr/bin/orca'
main = {'__name__': 'orca_main', '__file__': '/usr/bin/orca'}
exec(compile(_open('/usr/bin/orca').read(), '/usr/bin/orca', 'exec'), main)
main['setProcessName'] = lambda name: True
main['otherOrcas'] = lambda: []
sys.exit(main['main']())
"""

# The reader's defaults, but no key echo, braille or sounds, and speech
# through the speech server.
ORCA_SETTINGS = {
    "general": {
        "enableSpeech": True,
        "speechServerFactory": "speechdispatcherfactory",
        "enableKeyEcho": False,
        "enableBraille": False,
        "enableSound": False,
        "profile": ["Default", "default"],
        "activeProfile": ["Default", "default"],
        "startingProfile": ["Default", "default"],
    },
    "profiles": {"default": {"profile": ["Default", "default"], "pronunciations": {}, "keybindings": {}}},
    "pronunciations": {},
    "keybindings": {},
}

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>{kind}</type><listen>unix:path={socket}</listen><auth>EXTERNAL</auth>{servicedir}
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
"""


class Session:
    # What a session of its own must not take from the caller's.
    OUTSIDE = ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
               "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR", "SPEECHD_ADDRESS")

    def __init__(self, drop=()):
        """DROP: prefixes of further variables the session leaves out."""
        # Short: sockets live here.
        self.work = tempfile.mkdtemp(prefix="zs-")
        os.chmod(self.work, 0o700)  # compositors refuse a runtime folder others can read
        self.parts = []  # (name, process), in the order started
        self.pid_files = []  # of what a bus started, which outlives it
        self.env = {k: v for k, v in os.environ.items() if k not in self.OUTSIDE and not k.startswith(tuple(drop))}
        self.env.update(HOME=self.work, XDG_RUNTIME_DIR=self.work, XDG_CONFIG_HOME=self.work + "/.config",
                        XDG_CACHE_HOME=self.work + "/.cache", XDG_DATA_HOME=self.work + "/.local/share",
                        XDG_STATE_HOME=self.work + "/.local/state")
        self._signals = {}

    def __enter__(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            self._signals[number] = signal.signal(number, _end_signal)
        return self

    def __exit__(self, *_):
        self.stop()
        for number, handler in self._signals.items():
            signal.signal(number, handler)

    def log(self, name):
        return os.path.join(self.work, name + ".log")

    def spawn(self, name, argv, env=None, **kwargs):
        """Starts a program of the session, its output in NAME.log."""
        kwargs.setdefault("stdout", None)
        with open(self.log(name), "ab") as log:
            if kwargs["stdout"] is None:
                kwargs["stdout"] = log
            kwargs.setdefault("stderr", subprocess.STDOUT if kwargs["stdout"] is log else log)
            kwargs.setdefault("cwd", self.work)
            process = subprocess.Popen(argv, env=self.env if env is None else env,
                                       stdin=subprocess.DEVNULL, preexec_fn=_own_group_ending_with_parent,
                                       **kwargs)
        self.parts.append((name, process))
        return process

    def ask(self, *argv, timeout=30):
        return subprocess.run(list(argv), env=self.env, capture_output=True, text=True, timeout=timeout)

    def answers(self, bus, method, *args, timeout=30):
        """Whether the bus at address BUS answers METHOD of its own name, and how."""
        try:
            out = self.ask("dbus-send", "--bus=" + bus, "--dest=org.freedesktop.DBus", "--print-reply",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus." + method, *args, timeout=timeout)
        except subprocess.TimeoutExpired:
            return ""
        return out.returncode == 0 and (out.stdout or True)

    # -- the parts --

    def start_x(self, screen="1024x768x24"):
        """An X server of its own, at a number picked at random (low and round
        ones are what other tools take); -displayfd says when it is up."""
        need("Xvfb")
        # A fresh root has no folder for X sockets.
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        for _ in range(20):
            number = 200 + int.from_bytes(os.urandom(2), "big") % 800
            read, write = os.pipe()
            os.set_blocking(read, False)
            # -noreset: the accessibility libraries look at the server and
            # leave again, and a client failed now and then to connect while
            # the server reset after that last client. -r: no key repeat,
            # which a busy machine adds to a key whose release comes late.
            xvfb = self.spawn("xvfb", ["Xvfb", f":{number}", "-displayfd", str(write), "-noreset", "-r",
                                       "-screen", "0", screen, "-nolisten", "tcp"], pass_fds=(write,))
            os.close(write)
            line = b""

            def told():
                nonlocal line
                try:
                    line += os.read(read, 64)
                except BlockingIOError:
                    pass
                return line.endswith(b"\n") or xvfb.poll() is not None
            try:
                wait(told, 30, "Xvfb")
            finally:
                os.close(read)
            if line.strip() and xvfb.poll() is None:
                self.env["DISPLAY"] = ":" + line.decode().strip()
                return self.env["DISPLAY"]
            self.end(xvfb)  # the number was taken
        raise Failed("Xvfb did not start on any of 20 display numbers")

    def start_wm(self):
        """openbox, which gives windows the input focus as a desktop does."""
        need("openbox")
        need("xprop")
        openbox = self.spawn("openbox", ["openbox", "--sm-disable"])
        # There once it has named itself on the root window.
        wait(lambda: "window id" in self.ask("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout, 30,
             "openbox", openbox)

    def start_bus(self, kind="session", services=None):
        """A private bus. Only the SERVICES named ({name: command}) start on
        demand: anything else asked for (a portal that mounts its documents
        into the runtime folder, say) could outlive the test."""
        need("dbus-daemon")
        need("dbus-send")
        socket = os.path.join(self.work, kind + "-bus")
        servicedir = ""
        if services:
            folder = os.path.join(self.work, kind + "-services")
            os.makedirs(folder)
            for name, command in services.items():
                pid_file = os.path.join(self.work, name + ".pid")
                self.pid_files.append(pid_file)
                with open(os.path.join(folder, name + ".service"), "w") as service:
                    # The pid, as the bus does not end what it started.
                    service.write(f"[D-BUS Service]\nName={name}\n"
                                  f"Exec=/bin/sh -c 'echo $$ >{pid_file} && exec {command}'\n")
            servicedir = f"<servicedir>{folder}</servicedir>"
        conf = os.path.join(self.work, kind + "-bus.conf")
        with open(conf, "w") as f:
            f.write(BUS_CONFIG.format(kind=kind, socket=socket, servicedir=servicedir))
        bus = self.spawn(kind + "-bus", ["dbus-daemon", "--config-file=" + conf, "--nofork", "--nosyslog"])
        address = "unix:path=" + socket
        wait(lambda: os.path.exists(socket) and self.answers(address, "ListNames"), 30, f"the {kind} bus", bus)
        self.env["DBUS_SESSION_BUS_ADDRESS" if kind == "session" else "DBUS_SYSTEM_BUS_ADDRESS"] = address
        return address

    def start_a11y(self):
        """The accessibility bus, as a desktop session starts it."""
        launcher = need("/usr/libexec/at-spi-bus-launcher")
        process = self.spawn("atspi", [launcher, "--launch-immediately"])
        wait(lambda: "true" in str(self.answers(self.env["DBUS_SESSION_BUS_ADDRESS"], "NameHasOwner",
                                                "string:org.a11y.Bus")),
             30, "the accessibility bus", process)

    def start_portal(self, program, scheme):
        """The stand-in settings portal, which the session bus starts by its
        name, as a desktop starts its portal; started and answering before
        the test, as on a desktop. It speaks offscreen, whatever the test is
        shown on."""
        name = "org.freedesktop.portal.Desktop"
        program = os.path.abspath(program)
        self.start_bus(services={name: f'env QT_QPA_PLATFORM=offscreen "{program}" {scheme}'})
        # Under an emulator the stand-in takes seconds to start.
        def read():
            try:
                out = self.ask("dbus-send", "--session", "--print-reply", "--reply-timeout=60000", "--dest=" + name,
                               "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings.Read",
                               "string:org.freedesktop.appearance", "string:color-scheme", timeout=90)
            except subprocess.TimeoutExpired:
                return False
            if "Spawn.ChildExited" in out.stderr:
                raise Failed(f"the stand-in settings portal ended: {out.stderr.strip()}")
            return out.returncode == 0
        wait(read, 90, "the stand-in settings portal")

    def start_weston(self, socket="wayland-test"):
        need("weston")
        weston = self.spawn("weston", ["weston", "--backend=headless-backend.so", "--use-pixman", "--no-config",
                                       "--idle-time=0", "--socket=" + socket, "--log=" + self.log("weston-own")])
        wait(lambda: os.path.exists(os.path.join(self.work, socket)), 30, "weston", weston)
        self._wayland(socket)

    def start_gnome(self, socket="wayland-gnome"):
        """GNOME's shell, headless, with Xwayland for what asks for X11. It
        wants a system bus as well as the session's."""
        need("gnome-shell")
        need("xprop")
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            self.start_bus()
        if "DBUS_SYSTEM_BUS_ADDRESS" not in self.env:
            self.start_bus("system")
        if not os.path.isdir("/tmp/.X11-unix"):
            os.makedirs("/tmp/.X11-unix", exist_ok=True)
            os.chmod("/tmp/.X11-unix", 0o1777)
        # Debian 12's shell forks its input-method daemon with a script
        # callback run in the child, which now and then hangs there before
        # its exec on a busy machine, and the shell waits for it for ever. A
        # fork that has not become another program within seconds is that.
        for attempt in (1, 2):
            try:
                return self._start_gnome(f"{socket}-{attempt}" if attempt > 1 else socket)
            except _ShellHung as why:
                if attempt == 2:
                    raise
                print(f"session.py: {why}; starting the shell afresh", file=sys.stderr)

    def _start_gnome(self, socket):
        env = dict(self.env, XDG_SESSION_TYPE="wayland")
        env.pop("DISPLAY", None)
        env.pop("XAUTHORITY", None)
        argv = ["gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1024x768",
                "--wayland-display=" + socket]
        shell = self.spawn("gnome", argv, env=env)
        forked = {}

        def hung():
            now = time.monotonic()
            group = _group(shell.pid)
            for pid, command in group[1:]:
                if command == group[0][1] and now - forked.setdefault(pid, now) > 5:
                    self.end(shell)
                    raise _ShellHung(f"gnome-shell hung in a child it forked ({pid}), which never ran its program")

        def xwayland():
            hung()
            with open(self.log("gnome"), errors="replace") as log:
                found = re.findall(r"Using public X11 display (:\d+)", log.read())
            return os.path.exists(os.path.join(self.work, socket)) and found and found[-1]
        self.env["DISPLAY"] = wait(xwayland, 30, "gnome-shell", shell)
        # Xwayland lets in only the holders of the shell's cookie.
        auth = sorted(glob.glob(os.path.join(self.work, ".mutter-Xwaylandauth.*")), key=os.path.getmtime)
        if auth:
            self.env["XAUTHORITY"] = auth[-1]

        # The shell starts Xwayland when an X client comes, and is its window
        # manager once it has named itself there.
        def managed():
            hung()
            try:
                return "window id" in self.ask("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", timeout=3).stdout
            except subprocess.TimeoutExpired:
                return False
        wait(managed, 30, "gnome-shell's window manager on Xwayland", shell)
        self._wayland(socket, XDG_CURRENT_DESKTOP="GNOME")

    def start_kwin(self, socket="wayland-kwin"):
        """KWin on a virtual screen. Its binary carries a capability that a
        process in a container may not take up; a copy without it starts."""
        kwin = os.path.join(self.work, "kwin_wayland")
        shutil.copy(need("kwin_wayland"), kwin)
        process = self.spawn("kwin", [kwin, "--virtual", "--width", "1024", "--height", "768", "--socket", socket],
                             env=dict(self.env, QT_QPA_PLATFORM="offscreen"))
        wait(lambda: os.path.exists(os.path.join(self.work, socket)), 30, "kwin_wayland", process)
        self._wayland(socket, XDG_CURRENT_DESKTOP="KDE")

    def _wayland(self, socket, **desktop):
        self.env.update(WAYLAND_DISPLAY=socket, **desktop)
        if desktop:
            self.env["XDG_SESSION_TYPE"] = "wayland"
        # A headless compositor has no seat, and Qt 6.4's text-input support
        # then crashes as soon as a text field shows its cursor. Asking for a
        # protocol the compositor lacks leaves text input out.
        self.env["QT_WAYLAND_TEXT_INPUT_PROTOCOL"] = "zwp_text_input_v2"

    def start_speech(self):
        """The speech server, speaking into a null sound device; readers must
        use it and never start one of their own."""
        need("speech-dispatcher")
        conf = os.path.join(self.work, "speechd")
        os.makedirs(conf)
        with open(os.path.join(self.work, ".asoundrc"), "w") as asoundrc:
            asoundrc.write("pcm.!default { type null }\n")
        with open(os.path.join(conf, "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "alsa"\nDefaultModule espeak-ng\nLogLevel 3\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"\n')
        socket = os.path.join(self.work, "sd.sock")
        self.env.update(SPEECHD_ADDRESS="unix_socket:" + socket, SPEECHD_CMD="/bin/false")
        speechd = self.spawn("speechd", ["speech-dispatcher", "-s", "-l", "1", "-t", "0", "-C", conf, "-S", socket,
                                         "-P", os.path.join(self.work, "sd.pid"), "-L", conf])
        wait(lambda: os.path.exists(socket), 30, "the speech server", speechd)

    def start_orca(self, debug_file, ready):
        """The screen reader with default settings in the session's home;
        READY tells from its debug log when it listens."""
        need("/usr/bin/orca")
        prefs = os.path.join(self.work, "orca")
        os.makedirs(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump(ORCA_SETTINGS, f)
        orca = self.spawn("orca", ["/usr/bin/python3", "-c", ORCA, "-u", prefs, "--debug-file", debug_file])
        wait(ready, 60, "the screen reader", orca)

    # -- the end --

    def end(self, process):
        """Ends a part and what it started, by its process group."""
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(5)
                return
            except subprocess.TimeoutExpired:
                pass

    def report(self, out=sys.stderr):
        """Each part's state and the end of its log, for a failure that needs explaining."""
        for name, process in self.parts:
            state = "runs" if process.poll() is None else f"ended with status {process.returncode}"
            print(f"--- {name}: {state}", file=out)
            for pid, command in _group(process.pid)[1:]:
                print(f"    started {pid}: {command}", file=out)
            for log in (self.log(name), self.log(name + "-own")):
                if os.path.exists(log):
                    with open(log, errors="replace") as f:
                        out.write(f.read()[-2000:])

    def stop(self):
        for pid_file in self.pid_files:
            try:
                with open(pid_file) as f:
                    os.kill(int(f.read()), signal.SIGTERM)
            except (OSError, ValueError):
                pass
        for _, process in reversed(self.parts):
            self.end(process)
        keep = os.environ.get("ZORVANE_KEEP_LOGS")
        if keep:
            shutil.copytree(self.work, os.path.join(keep, os.path.basename(self.work)),
                            ignore=shutil.ignore_patterns("*-bus", "wayland-*", "kwin_wayland"))
        shutil.rmtree(self.work, ignore_errors=True)


def run(session, command, deadline=None):
    """Runs the test's command in the session; its status, or SKIP when it
    is a QtTest program whose cases all skipped."""
    process = session.spawn("command", command, stdout=subprocess.PIPE, stderr=None, cwd=os.getcwd())
    totals = ""

    def forward():
        nonlocal totals
        for line in process.stdout:
            sys.stdout.buffer.write(line)
            sys.stdout.flush()
            if line.startswith(b"Totals: "):
                totals = line.decode(errors="replace")
    # The command's end is the test's end, even when something it started
    # still holds its output open.
    reader = threading.Thread(target=forward, daemon=True)
    reader.start()
    try:
        status = process.wait(deadline)
    except subprocess.TimeoutExpired:
        # Before ctest's timeout, whose SIGKILL leaves no word of what hung.
        print(f"session.py: the command still ran after {deadline} s", file=sys.stderr)
        session.end(process)
        return 1
    reader.join(5)
    counts = re.match(r"Totals: (\d+) passed, (\d+) failed, (\d+) skipped", totals)
    if status == 0 and counts and counts.group(1) == counts.group(2) == "0" and counts.group(3) != "0":
        print("SKIP: every case skipped", file=sys.stderr)
        return SKIP
    return status


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--x11", action="store_true", help="an X server (Xvfb)")
    parser.add_argument("--screen", default="1024x768x24", help="its screen, WxHxDEPTH")
    parser.add_argument("--wm", action="store_true", help="a window manager (openbox) on it")
    parser.add_argument("--bus", action="store_true", help="a session bus")
    parser.add_argument("--system-bus", action="store_true", help="a stand-in for the system bus")
    parser.add_argument("--a11y", action="store_true", help="the accessibility bus")
    parser.add_argument("--portal", nargs=2, metavar=("PROGRAM", "SCHEME"), help="the stand-in settings portal")
    compositor = parser.add_mutually_exclusive_group()
    compositor.add_argument("--weston", action="store_true", help="weston, headless")
    compositor.add_argument("--gnome", action="store_true", help="GNOME's shell, headless, with Xwayland")
    compositor.add_argument("--kwin", action="store_true", help="KWin on a virtual screen")
    parser.add_argument("--deadline", type=float, help="seconds the command may take")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- COMMAND...")
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    with Session() as session:
        try:
            if args.x11 or args.wm:
                session.start_x(args.screen)
            if args.wm:
                session.start_wm()
            if args.portal:
                session.start_portal(*args.portal)
            elif args.bus or args.a11y:
                session.start_bus()
            if args.system_bus:
                session.start_bus("system")
            if args.a11y:
                session.start_a11y()
            if args.weston:
                session.start_weston()
            elif args.gnome:
                session.start_gnome()
            elif args.kwin:
                session.start_kwin()
        except Skip as why:
            print(f"SKIP: {why}", file=sys.stderr)
            return SKIP
        except Failed as why:
            print(f"session.py: {why}", file=sys.stderr)
            session.report()
            return 1
        status = run(session, command, args.deadline)
        if status not in (0, SKIP):
            session.report()
        return status


if __name__ == "__main__":
    sys.exit(main())
