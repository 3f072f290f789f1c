#!/usr/bin/env python3
"""Broadcast benchmark: stations on ipxrelay, one alert to all, the time until every
station's client general packet is back; and the relay under hostile traffic.

    bench/ipx/broadcast_bench.py [--build DIR] [--relay PROGRAM] [--vignet-send PROGRAM]
                                 [--stations 200,1000,3000,10000] [--rounds 5]
                                 [--flood 25000] [--flood-stations 200]
                                 [--reflection-seconds 30] [--runs 120]
                                 [--dosbox-stations 14] [--no-dosbox]
                                 [--parts scale,flood,reflection,runs,dosbox]

The relay runs as the package installs it: with the package's kernel setting
(packaging/sysctl/60-vigilor-ipxrelay.conf) applied, and without the right to force a
receive buffer beyond it. Run as root, the benchmark applies the setting for its own run
where the kernel's limits are lower, and puts the old values back at its end; otherwise
they must already be there.

Parts, each with a relay of its own:
  scale       the stations grown to each count in turn, each count timed over the rounds;
              every round must bring back every answer. Must: 10,000 stations, the last
              answer back in under 50 ms, 20,000 in under 100 ms (median of the rounds).
  flood       the flood stations registered, then registrations from that many other
              addresses (sockets on 127.1.x.y that close at once), each sent twice; at the
              flood's end at once a broadcast from a new sender and a new station's
              registration. Must: every answer within 2 s of the flood's end, the new
              station registered within 1 s.
  reflection  a registration from a socket that never answers: what comes back to it over
              the time. Must: at most its answer and two pings.
  runs        vignet-send run that many times, one after another, against a relay with
              --most-stations 50 and 10 stations. Must: every run registered, every
              station's answer in every run.
  dosbox      the same broadcast through DOSBox's own tunnelling server, for the stations
              it can hold (16, less DOSBox itself and the sender), and through ipxrelay with
              as many; the ratio (where dosbox is installed).

The stations of the scale, flood and runs parts live in bench/ipx/ipx-bench-stations
processes (2,500 at most in each, fifty to a loopback address), the sender of the scale and
flood parts is bench/ipx/ipx-bench-sender; the DOSBox part uses one DOS test station
process (bench/ipx/ipx-bench-station) per station. Exit status 1 when something that
must hold did not."""

import argparse
import os
import re
import resource
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HEADER = struct.Struct(">HHBB4s6sH4s6sH")
SENDER_SOCKET = 0x4000
CLIENT_SOCKET = 0x8717
ECHO_SOCKET = 2
REGISTRATION = HEADER.pack(0xFFFF, 30, 0, 0, bytes(4), bytes(6), ECHO_SOCKET, bytes(4), bytes(6), ECHO_SOCKET)
STATIONS_PER_PROCESS = 2500
# The registrations the stations send in one second: below the relay's limit for all.
REGISTRATION_RATE = 900
SETTING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "sysctl",
                       "60-vigilor-ipxrelay.conf")


class Failure(Exception):
    pass


class Musts:
    """What must hold, said as it is seen."""

    def __init__(self):
        self.failed = []

    def check(self, holds, text):
        print(f"  must: {text}: {'yes' if holds else 'NO'}", flush=True)
        if not holds:
            self.failed.append(text)


def kernel_setting():
    """The package's kernel setting, applied for this run where the limits are lower;
    returns what to put back."""
    wanted = {}
    with open(SETTING) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if "=" in line:
                key, value = (part.strip() for part in line.split("=", 1))
                wanted[key] = int(value)
    restore = {}
    for key, value in wanted.items():
        path = "/proc/sys/" + key.replace(".", "/")
        with open(path) as f:
            current = int(f.read())
        if current >= value:
            continue
        if os.geteuid() != 0:
            raise Failure(f"{key} is {current}: apply the package's kernel setting first "
                          f"(sudo sysctl -p {os.path.normpath(SETTING)})")
        with open(path, "w") as f:
            f.write(str(value))
        restore[path] = current
    print("kernel setting: " + ", ".join(f"{k} = {v}" for k, v in wanted.items()) +
          (" (applied for this run)" if restore else " (already there)"), flush=True)
    return restore


def put_back(restore):
    for path, value in restore.items():
        with open(path, "w") as f:
            f.write(str(value))


def register(sock, server, wait=2.0, resend=0.25):
    """Registers as our stations do (again every 250 ms) and returns the seconds it took,
    or None; the relay's first ping is answered."""
    start = time.monotonic()
    deadline = start + wait
    while time.monotonic() < deadline:
        sock.sendto(REGISTRATION, server)
        until = min(deadline, time.monotonic() + resend)
        while time.monotonic() < until:
            sock.settimeout(max(until - time.monotonic(), 0.001))
            try:
                answer, sender = sock.recvfrom(2048)
            except (socket.timeout, ConnectionRefusedError):
                continue
            if sender == server and len(answer) == 30 and answer[10:14] != b"\xff" * 4:
                return time.monotonic() - start
    return None


class Relay:
    def __init__(self, program, options=()):
        command = [program, "--listen", "127.0.0.1", "--port", "0", *options]
        # As the service runs it: no right to force a buffer beyond the kernel's limit.
        setpriv = shutil.which("setpriv")
        if os.geteuid() == 0 and setpriv:
            command = [setpriv, "--inh-caps=-net_admin", "--bounding-set=-net_admin", *command]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        self.said = []
        for _ in range(3):
            line = self.process.stdout.readline().strip()
            self.said.append(line)
            found = re.search(r"listening on ([\d.]+):(\d+)$", line)
            if found:
                self.server = (found.group(1), int(found.group(2)))
                return
        raise Failure("ipxrelay did not start: " + " / ".join(self.said))

    def stop(self):
        self.process.terminate()
        out, _ = self.process.communicate(timeout=10)
        self.said += out.splitlines()
        return self.said


class Stations:
    """Station processes on one relay; more are added with grow()."""

    def __init__(self, program, server):
        self.program = program
        self.server = f"{server[0]}:{server[1]}"
        self.processes = []
        self.count = 0

    def grow(self, count):
        started = []
        while self.count < count:
            share = min(STATIONS_PER_PROCESS, count - self.count)
            started.append((self.count, share))
            self.count += share
        rate = max(REGISTRATION_RATE // max(len(started), 1), 1)
        new = [subprocess.Popen([self.program, self.server, str(share), str(2 + len(self.processes) + i), str(rate)],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
               for i, (_, share) in enumerate(started)]
        self.processes += new
        for process in new:
            if process.stdout.readline().strip() != "ready":
                raise Failure("the stations did not start")

    def stop(self):
        for process in self.processes:
            process.stdin.close()
        for process in self.processes:
            process.wait(timeout=30)
        self.processes = []


def send_rounds(sender_program, server, stations, rounds):
    """The sender's rounds: (answers, ms after the send, ms after the sender's start) each."""
    out = subprocess.run([sender_program, f"{server[0]}:{server[1]}", str(stations), str(rounds)],
                         capture_output=True, text=True, timeout=60 + 2 * rounds).stdout
    found = re.findall(r"round \d+: (\d+) answers, the last ([\d.]+) ms after the send; ([\d.]+) ms after the start",
                       out)
    if not found:
        raise Failure("the sender: " + out.strip())
    return [(int(a), float(b), float(c)) for a, b, c in found]


def scale_part(args, musts, programs, counts):
    relay = Relay(programs["relay"], ["--most-stations", str(max(counts) + 2000)])
    print("scale: " + relay.said[0], flush=True)
    stations = Stations(programs["stations"], relay.server)
    try:
        for count in counts:
            start = time.monotonic()
            stations.grow(count)
            grown = time.monotonic() - start
            results = send_rounds(programs["sender"], relay.server, count, args.rounds)
            times = [ms for _, ms, _ in results]
            every = all(answers == count for answers, _, _ in results)
            median = statistics.median(times)
            print(f"scale: {count} stations (registered in {grown:.1f} s): "
                  f"{'every answer in every round' if every else 'ANSWERS LOST: ' + str([a for a, _, _ in results])}; "
                  f"best {min(times):.1f} ms, median {median:.1f} ms, worst {max(times):.1f} ms", flush=True)
            musts.check(every, f"{count} stations: every answer counted in every round")
            if count >= 10000:
                bound = 50 if count < 20000 else 100
                musts.check(median < bound, f"{count} stations: the last answer back in under {bound} ms (median)")
    finally:
        stations.stop()
        said = relay.stop()
        print("scale: " + said[-1], flush=True)


def flood(registrations):
    """Registrations from as many other addresses, each sent twice, whose sockets close at once."""
    sent = 0
    for high in range(1, 256):
        for low in range(1, 256):
            if sent == registrations:
                return
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((f"127.1.{high}.{low}", 0))
            try:
                sock.sendto(REGISTRATION, RELAY_SERVER)
                sock.sendto(REGISTRATION, RELAY_SERVER)
            except ConnectionRefusedError:
                pass
            sock.close()
            sent += 1


def flood_part(args, musts, programs):
    global RELAY_SERVER
    relay = Relay(programs["relay"])
    RELAY_SERVER = relay.server
    stations = Stations(programs["stations"], relay.server)
    try:
        stations.grow(args.flood_stations)
        before = send_rounds(programs["sender"], relay.server, args.flood_stations, 1)[0]
        print(f"flood: before it, {before[0]} answers, the last {before[1]:.1f} ms after the send", flush=True)
        start = time.monotonic()
        flood(args.flood)
        end = time.monotonic()
        print(f"flood: {args.flood} registrations from other addresses, each sent twice, in {end - start:.1f} s",
              flush=True)
        # At once: the sender (a process of its own) and a new station, side by side.
        sender = subprocess.Popen([programs["sender"], f"{relay.server[0]}:{relay.server[1]}",
                                   str(args.flood_stations), "1"], stdout=subprocess.PIPE, text=True)
        began = time.monotonic()
        newcomer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        newcomer.bind(("127.0.0.1", 0))
        took = register(newcomer, relay.server, wait=15)
        registered = time.monotonic() - end if took is not None else None
        out, _ = sender.communicate(timeout=30)
        found = re.search(r"round 1: (\d+) answers, the last ([\d.]+) ms after the send; ([\d.]+) ms after the start",
                          out)
        answers = int(found.group(1)) if found else 0
        back = (began - end) + float(found.group(3)) / 1000 if found else None
        print(f"flood: after its end, the new station registered "
              f"{'in %.2f s' % registered if registered is not None else 'NOT AT ALL (15 s)'}; "
              f"the broadcast brought {answers}/{args.flood_stations} answers" +
              (f", the last {back * 1000:.0f} ms after the flood's end" if back is not None else f" ({out.strip()})"),
              flush=True)
        musts.check(answers == args.flood_stations and back is not None and back <= 2,
                    f"all {args.flood_stations} answers within 2 s of the flood's end")
        musts.check(registered is not None and registered <= 1, "a new station registered within 1 s")
    finally:
        stations.stop()
        said = relay.stop()
        print("flood: " + said[-1], flush=True)


def reflection_part(args, musts, programs):
    relay = Relay(programs["relay"])
    try:
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(("127.3.0.1", 0))
        sock.sendto(REGISTRATION, relay.server)
        got, size = 0, 0
        deadline = time.monotonic() + args.reflection_seconds
        while time.monotonic() < deadline:
            sock.settimeout(max(deadline - time.monotonic(), 0.001))
            try:
                data, _ = sock.recvfrom(2048)
            except socket.timeout:
                break
            got += 1
            size += len(data)
        print(f"reflection: one registration of 30 bytes from a socket that never answers: {got} datagrams, "
              f"{size} bytes back in {args.reflection_seconds} s (a gain of {size / 30:.1f})", flush=True)
        musts.check(got <= 3, "at most the answer and two pings")
    finally:
        relay.stop()


def runs_part(args, musts, programs):
    relay = Relay(programs["relay"], ["--most-stations", "50"])
    stations = Stations(programs["stations"], relay.server)
    try:
        stations.grow(10)
        taken, complete, statuses = 0, 0, {}
        start = time.monotonic()
        for run in range(args.runs):
            done = subprocess.run([programs["vignet-send"], "--server", f"{relay.server[0]}:{relay.server[1]}",
                                   "--wait", "0.3", f"Run {run + 1}"], capture_output=True, text=True, timeout=30)
            answers = [line for line in done.stdout.splitlines() if line.endswith(" 0x8717 result=1")]
            statuses[done.returncode] = statuses.get(done.returncode, 0) + 1
            taken += done.returncode != 2
            complete += len(answers) == 10
        print(f"runs: {args.runs} vignet-send runs against --most-stations 50 with 10 stations in "
              f"{time.monotonic() - start:.1f} s: {taken} registered, {complete} with all 10 answers; "
              f"statuses {dict(sorted(statuses.items()))}", flush=True)
        musts.check(taken == args.runs and complete == args.runs, f"all {args.runs} runs taken, every answer in each")
    finally:
        stations.stop()
        said = relay.stop()
        print("runs: " + said[-1], flush=True)


class DosboxServer:
    def __init__(self, dosbox):
        self.home = tempfile.mkdtemp(prefix="vigilor-bench-")
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        conf = os.path.join(self.home, "server.conf")
        with open(conf, "w") as f:
            f.write(f"[ipx]\nipx=true\n[autoexec]\nipxnet startserver {port}\n")
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=self.home)
        self.process = subprocess.Popen([dosbox, "-conf", conf], env=environment, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.server = ("127.0.0.1", port)

    def wait_until_up(self):
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                probe.bind(self.server)
            except OSError:
                return
            finally:
                probe.close()
            time.sleep(0.1)
        raise Failure("DOSBox's server did not come up")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


class StationProcesses:
    """One DOS test station process each, for DOSBox's server."""

    def __init__(self, program, server, count):
        environment = dict(os.environ, IPX_SERVER=f"{server[0]}:{server[1]}")
        self.processes = [subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           env=environment, text=True) for _ in range(count)]
        for process in self.processes:
            if process.stdout.readline().strip() != "ready":
                raise Failure("a station did not start")

    def stop(self):
        for process in self.processes:
            process.stdin.close()
        for process in self.processes:
            process.wait()


def dosbox_part(args, programs, dosbox):
    count = args.dosbox_stations
    medians = []
    for through in ("DOSBox's server", "ipxrelay"):
        server = DosboxServer(dosbox) if through == "DOSBox's server" else Relay(programs["relay"])
        if through == "DOSBox's server":
            server.wait_until_up()
        stations = StationProcesses(programs["station"], server.server, count)
        try:
            results = send_rounds(programs["sender"], server.server, count, args.rounds)
            if any(answers != count for answers, _, _ in results):
                raise Failure(f"{through}: answers lost: {[a for a, _, _ in results]}")
            medians.append(statistics.median(ms for _, ms, _ in results))
            print(f"dosbox: {count} stations through {through}: median {medians[-1]:.1f} ms", flush=True)
        finally:
            stations.stop()
            server.stop()
    print(f"dosbox: DOSBox's server takes {medians[0] / max(medians[1], 0.01):.1f} times as long as ipxrelay",
          flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--relay", help="the relay program (default: the build's)")
    parser.add_argument("--vignet-send", dest="vignet_send", help="the vignet-send program (default: the build's)")
    parser.add_argument("--stations", default="200,1000,3000,10000", help="counts to time, in growing order")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--flood", type=int, default=25000)
    parser.add_argument("--flood-stations", type=int, default=200)
    parser.add_argument("--reflection-seconds", type=float, default=30)
    parser.add_argument("--runs", type=int, default=120)
    parser.add_argument("--dosbox-stations", type=int, default=14)
    parser.add_argument("--no-dosbox", action="store_true")
    parser.add_argument("--parts", default="scale,flood,reflection,runs,dosbox")
    args = parser.parse_args()
    parts = set(args.parts.split(","))
    counts = sorted(int(c) for c in args.stations.split(",") if c)
    programs = {
        "relay": args.relay or os.path.join(args.build, "bin", "ipxrelay"),
        "vignet-send": args.vignet_send or os.path.join(args.build, "bin", "vignet-send"),
        "stations": os.path.join(args.build, "bench", "ipx", "ipx-bench-stations"),
        "sender": os.path.join(args.build, "bench", "ipx", "ipx-bench-sender"),
        "station": os.path.join(args.build, "bench", "ipx", "ipx-bench-station"),
    }
    for program in programs.values():
        if not os.access(program, os.X_OK):
            sys.exit(f"broadcast_bench: build the tree first ({program} is missing)")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    musts = Musts()
    restore = {}
    try:
        restore = kernel_setting()
        if "scale" in parts and counts:
            scale_part(args, musts, programs, counts)
        if "flood" in parts and args.flood:
            flood_part(args, musts, programs)
        if "reflection" in parts:
            reflection_part(args, musts, programs)
        if "runs" in parts and args.runs:
            runs_part(args, musts, programs)
        dosbox = shutil.which("dosbox")
        if "dosbox" in parts and not args.no_dosbox:
            if dosbox:
                dosbox_part(args, programs, dosbox)
            else:
                print("dosbox: not installed, its part is left out")
    except Failure as failure:
        print(f"broadcast_bench: {failure}", file=sys.stderr)
        return 1
    finally:
        put_back(restore)
    if musts.failed:
        print("broadcast_bench: did not hold: " + "; ".join(musts.failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
