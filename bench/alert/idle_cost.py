#!/usr/bin/env python3
"""Idle cost of the alert clients: vignetcl (the desktop client) beside vignetcd (the
DOS client), each alone on a relay of its own, with nothing to do.

    bench/alert/idle_cost.py [--build DIR] [--seconds 60]

For each client, over the same time: its wakeups a second (the context switches of all
its threads, voluntary and not, from /proc), its CPU time extrapolated to an hour
(user and system, from /proc), and the datagrams a second it sends to the relay (the
relay's own count, read by SIGUSR1 before and after). vignetcd runs as a user starts it,
resident over a session in tmux; vignetcl without a session bus, as on a server (its
D-Bus connection, when there is a desktop, is idle too). Must: vignetcl no higher than
vignetcd on each figure (within 10 % and 0.2 wakeups a second, the measuring's noise).
Exit status 1 when that does not hold."""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime, stime


def wakeups(pid):
    total = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        for line in open(status):
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                total += int(line.split()[1])
    return total


class Relay:
    def __init__(self, program):
        self.process = subprocess.Popen([program, "--port", "0"], stdout=subprocess.PIPE, text=True)
        self.server = None
        for _ in range(3):
            line = self.process.stdout.readline()
            found = re.search(r"listening on (127\.0\.0\.1:\d+)", line)
            if found:
                self.server = found.group(1)
                break
        if not self.server:
            raise SystemExit("ipxrelay did not say where it listens")

    def received(self):
        self.process.send_signal(signal.SIGUSR1)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            line = self.process.stdout.readline()
            found = re.search(r"since the start (\d+) datagrams received", line)
            if found:
                return int(found.group(1))
        raise SystemExit("ipxrelay wrote no statistics")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=5)


def measure(name, pid, relay, seconds):
    time.sleep(2)  # past the start-up
    cpu, woken, datagrams = cpu_seconds(pid), wakeups(pid), relay.received()
    time.sleep(seconds)
    cpu, woken = cpu_seconds(pid) - cpu, wakeups(pid) - woken
    datagrams = relay.received() - datagrams
    figures = {"wakeups/s": woken / seconds, "CPU s/hour": cpu * 3600 / seconds,
               "datagrams/s": datagrams / seconds}
    print(f"{name:10s} " + "  ".join(f"{key} {value:8.3f}" for key, value in figures.items()), flush=True)
    return figures


def vignetcd_idle(build, seconds, home):
    relay = Relay(f"{build}/bin/ipxrelay")
    session = os.path.join(home, "session.sh")
    with open(session, "w") as script:
        script.write("#!/bin/sh\nexec sleep 100000\n")
    os.chmod(session, 0o755)
    tmux = ["tmux", "-L", f"idle-{os.getpid()}"]
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25",
                           f"env IPX_SERVER={relay.server} SHELL={session} {build}/bin/vignetcd"], check=True)
    try:
        pid = None
        deadline = time.monotonic() + 10
        while not pid and time.monotonic() < deadline:
            found = subprocess.run(["pgrep", "-n", "-f", f"{build}/bin/vignetcd"], capture_output=True, text=True)
            pid = int(found.stdout.split()[0]) if found.stdout.strip() else None
            time.sleep(0.1)
        if not pid:
            raise SystemExit("vignetcd did not start")
        return measure("vignetcd", pid, relay, seconds)
    finally:
        subprocess.run(tmux + ["kill-server"], check=False)
        relay.stop()


def vignetcl_idle(build, seconds, home):
    relay = Relay(f"{build}/bin/ipxrelay")
    environment = dict(os.environ, IPX_SERVER=relay.server, HOME=home, XDG_RUNTIME_DIR=home,
                       DBUS_SESSION_BUS_ADDRESS="", JOURNAL_STREAM="")
    client = subprocess.Popen([f"{build}/bin/vignetcl", "--log", "plain"], env=environment,
                              stderr=subprocess.DEVNULL)
    try:
        return measure("vignetcl", client.pid, relay, seconds)
    finally:
        client.terminate()
        client.wait(timeout=5)
        relay.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not shutil.which("tmux"):
        raise SystemExit("tmux is not installed")
    with tempfile.TemporaryDirectory() as home:
        dos = vignetcd_idle(build, args.seconds, home)
        desktop = vignetcl_idle(build, args.seconds, home)
    held = all(desktop[key] <= dos[key] * 1.1 + (0.2 if key == "wakeups/s" else 0.01) for key in dos)
    print(f"must: vignetcl costs no more than vignetcd when idle: {'held' if held else 'DID NOT HOLD'}")
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
