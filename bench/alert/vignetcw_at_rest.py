#!/usr/bin/env python3
"""VIGNETCW at rest: its wakeups a second, thread by thread, and its CPU time.

    bench/alert/vignetcw_at_rest.py [--build DIR] [--seconds 60]

vignetcw runs as an icon on a display of its own (Xvfb, with openbox when it is
installed), on a relay of its own, with nothing to do. Over the time given: the context
switches of each of its threads, voluntary and not, from /proc (the main thread carries
the 55 ms timer, 18.2 a second; the IPX library's thread, "nwipxspx", wakes only for a
datagram and for the tunnel's upkeep), their sum a second, and the CPU time extrapolated
to an hour. Must: at most 20 wakeups a second in all. Exit status 1 when that does not
hold."""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from idle_cost import Relay, cpu_seconds  # noqa: E402

MOST_WAKEUPS = 20.0


def thread_wakeups(pid):
    counts = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            name = open(f"{task}/comm").read().strip()
            switches = sum(int(line.split()[1]) for line in open(f"{task}/status")
                           if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except OSError:
            continue  # a thread that ended meanwhile
        counts[f"{name} ({os.path.basename(task)})"] = switches
    return counts


def start_display(home):
    for number in range(90, 120):
        if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and server.poll() is None:
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return server, f":{number}"
            time.sleep(0.1)
        server.kill()
        server.wait(timeout=5)
    raise SystemExit("no display could be started")


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--seconds", type=float, default=60)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not shutil.which("Xvfb"):
        raise SystemExit("Xvfb is not installed")
    relay = Relay(f"{build}/bin/ipxrelay")
    display = manager = client = None
    with tempfile.TemporaryDirectory() as home:
        os.chmod(home, 0o700)
        try:
            display, name = start_display(home)
            environment = dict(os.environ, DISPLAY=name, IPX_SERVER=relay.server, HOME=home,
                               XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home)
            if shutil.which("openbox"):
                manager = subprocess.Popen(["openbox"], env=environment,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(1)
            client = subprocess.Popen([f"{build}/bin/vignetcw"], env=environment,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(3)  # past the start-up
            before, cpu = thread_wakeups(client.pid), cpu_seconds(client.pid)
            time.sleep(args.seconds)
            after, cpu = thread_wakeups(client.pid), cpu_seconds(client.pid) - cpu
        finally:
            stop(client)
            stop(manager)
            stop(display)
            relay.stop()
    total = 0.0
    for thread, count in sorted(after.items()):
        rate = (count - before.get(thread, 0)) / args.seconds
        total += rate
        print(f"{thread:32s} {rate:8.2f} wakeups/s")
    print(f"{'in all':32s} {total:8.2f} wakeups/s   CPU {cpu * 3600 / args.seconds:.2f} s/hour")
    held = total <= MOST_WAKEUPS
    print(f"must: at most {MOST_WAKEUPS:.0f} wakeups a second at rest: {'held' if held else 'DID NOT HOLD'}")
    return 0 if held else 1


if __name__ == "__main__":
    sys.exit(main())
