#!/usr/bin/env python3
"""Broadcast benchmark: stations on ipxrelay, one alert to all, the time until every
station's client general packet is back.

    bench/ipx/broadcast_bench.py [--build DIR] [--stations 200,1000,3000] [--rounds 5]
                                 [--flood 25000] [--flood-stations 200]
                                 [--dosbox-stations 14] [--no-dosbox]

Three parts, each with a relay of its own:
  1. scale: the stations are added up to each count in turn, and each count is timed;
  2. flood: the flood stations are timed, then registrations from that many other
     addresses (sockets on several loopback addresses 127.1.x.y that close at once, as
     dead stations) arrive, and the stations are timed again while the relay still holds
     what it took of the flood (up to its station bound), and once those have passed
     their probation unanswered and been forgotten (the relay runs with its defaults);
  3. DOSBox: the same broadcast through DOSBox's own tunnelling server, for the stations
     it can hold (16, less DOSBox itself and the sender), and through ipxrelay with as
     many; the ratio.
Every round must bring back every answer; a round that loses one fails the benchmark.

The stations are separate processes (bench/ipx/ipx-bench-station of the build), each a
station of its own; the sender is this script, which registers on the server itself so
that only the network path is timed: from the send of the broadcast to the last answer."""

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
# How long the relay gives a new station to answer before it forgets it.
PROBATION_SECONDS = 10
REGISTRATION = HEADER.pack(0xFFFF, 30, 0, 0, bytes(4), bytes(6), ECHO_SOCKET, bytes(4), bytes(6), ECHO_SOCKET)


class Failure(Exception):
    pass


def wide_socket(address="127.0.0.1"):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, 0))
    try:  # beyond the system's limit where we may (SO_RCVBUFFORCE)
        sock.setsockopt(socket.SOL_SOCKET, 33, 16 << 20)
    except OSError:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 << 20)
    return sock


def register(sock, server, wait=2):
    """Registers (again) and returns the node; other packets before the answer are skipped."""
    sock.settimeout(wait)
    sock.sendto(REGISTRATION, server)
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        answer, sender = sock.recvfrom(2048)
        if sender == server and len(answer) == 30 and answer[10:14] != b"\xff" * 4:
            return answer[10:16]
    raise Failure("the server did not answer the registration")


def alert_packet(node, text):
    frame = bytearray(546)
    frame[0:2] = b"\x02\x01"
    length = str(len(text)).encode()
    frame[4:4 + len(length)] = length
    frame[8:8 + len(text)] = text
    n = len(text)
    frame[8 + n] = frame[6 + n] ^ frame[7 + n]
    frame[9 + n] = 0x03
    header = HEADER.pack(0xFFFF, 576, 0, 4, bytes(4), b"\xff" * 6, CLIENT_SOCKET, bytes(4), node, SENDER_SOCKET)
    return header + bytes(frame)


def one_round(sock, server, node, stations):
    answered = set()
    sock.settimeout(1.0)
    packet = alert_packet(node, b"Benchmark alert")
    start = time.perf_counter()
    sock.sendto(packet, server)
    while len(answered) < stations:
        try:
            data, _ = sock.recvfrom(2048)
        except socket.timeout:
            break
        if len(data) == 576 and data[10:16] == node and data[16:18] == struct.pack(">H", SENDER_SOCKET) \
                and data[31] == 2:
            answered.add(data[22:28])
    return time.perf_counter() - start, len(answered)


def timed(label, sock, server, stations, rounds, node=None):
    """Times the rounds; every answer must come back in every one. Returns the median in ms.
    The sender registers again unless its node is given (DOSBox's server would give it
    another of its 16 places for each registration)."""
    node = node or register(sock, server)
    times = []
    for number in range(rounds):
        seconds, answers = one_round(sock, server, node, stations)
        if answers != stations:
            raise Failure(f"{label}: round {number + 1}: {answers}/{stations} answers")
        times.append(seconds * 1000)
    median = statistics.median(times)
    print(f"{label}: {stations} stations, all answers back in every round: best {min(times):.1f} ms, "
          f"median {median:.1f} ms, worst {max(times):.1f} ms", flush=True)
    return median


class Stations:
    """Station processes on one server; more are added with grow()."""

    def __init__(self, program, server):
        self.program = program
        self.environment = dict(os.environ, IPX_SERVER=f"{server[0]}:{server[1]}")
        self.processes = []

    def grow(self, count):
        started = []
        while len(self.processes) < count:
            process = subprocess.Popen([self.program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       env=self.environment, text=True)
            self.processes.append(process)
            started.append(process)
        for process in started:
            if process.stdout.readline().strip() != "ready":
                raise Failure("a station did not start")

    def stop(self):
        for process in self.processes:
            process.stdin.close()
        for process in self.processes:
            process.wait()
        self.processes = []


class Relay:
    def __init__(self, program, options=()):
        self.process = subprocess.Popen([program, "--port", "0", *options], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"listening on ([\d.]+):(\d+)$", line.strip())
        if not found:
            raise Failure("ipxrelay did not start")
        self.server = (found.group(1), int(found.group(2)))

    def stop(self):
        self.process.terminate()
        self.process.wait()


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

    def wait_until_up(self, sock):
        """Registers the sender once DOSBox has bound its port: each registration takes
        one of its 16 places, so none may be repeated."""
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                probe.bind(self.server)
            except OSError:
                return register(sock, self.server, wait=10)
            finally:
                probe.close()
            time.sleep(0.1)
        raise Failure("DOSBox's server did not come up")

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)


def flood(server, registrations):
    """Registrations from as many other addresses, whose sockets close at once."""
    sent = 0
    for high in range(1, 256):
        for low in range(1, 256):
            if sent == registrations:
                return
            sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sock.bind((f"127.1.{high}.{low}", 0))
            sock.sendto(REGISTRATION, server)
            sock.close()
            sent += 1


def scale_part(args, relay_program, station_program, counts):
    relay = Relay(relay_program)
    stations = Stations(station_program, relay.server)
    try:
        sock = wide_socket()
        for count in counts:
            stations.grow(count)
            timed("scale", sock, relay.server, count, args.rounds)
    finally:
        stations.stop()
        relay.stop()


def flood_part(args, relay_program, station_program):
    relay = Relay(relay_program)
    stations = Stations(station_program, relay.server)
    try:
        sock = wide_socket()
        stations.grow(args.flood_stations)
        timed("flood, before", sock, relay.server, args.flood_stations, args.rounds)
        start = time.monotonic()
        flood(relay.server, args.flood)
        print(f"flood: {args.flood} registrations from other addresses in {time.monotonic() - start:.1f} s",
              flush=True)
        timed("flood, held", sock, relay.server, args.flood_stations, args.rounds)
        time.sleep(PROBATION_SECONDS + 2)
        timed("flood, forgotten", sock, relay.server, args.flood_stations, args.rounds)
    finally:
        stations.stop()
        relay.stop()


def dosbox_part(args, relay_program, station_program, dosbox):
    count = args.dosbox_stations
    server = DosboxServer(dosbox)
    stations = Stations(station_program, server.server)
    try:
        sock = wide_socket()
        node = server.wait_until_up(sock)
        stations.grow(count)
        through_dosbox = timed("DOSBox's server", sock, server.server, count, args.rounds, node)
    finally:
        stations.stop()
        server.stop()
    relay = Relay(relay_program)
    stations = Stations(station_program, relay.server)
    try:
        stations.grow(count)
        through_relay = timed("ipxrelay", wide_socket(), relay.server, count, args.rounds)
    finally:
        stations.stop()
        relay.stop()
    print(f"ratio: DOSBox's server takes {through_dosbox / through_relay:.2f} times as long as ipxrelay "
          f"for {count} stations", flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--stations", default="200,1000,3000", help="counts to time, in growing order")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--flood", type=int, default=25000, help="registrations from other addresses (0: none)")
    parser.add_argument("--flood-stations", type=int, default=200)
    parser.add_argument("--dosbox-stations", type=int, default=14)
    parser.add_argument("--no-dosbox", action="store_true")
    args = parser.parse_args()
    counts = sorted(int(c) for c in args.stations.split(",") if c)
    relay_program = os.path.join(args.build, "bin", "ipxrelay")
    station_program = os.path.join(args.build, "bench", "ipx", "ipx-bench-station")
    for program in (relay_program, station_program):
        if not os.access(program, os.X_OK):
            sys.exit(f"broadcast_bench: build the tree first ({program} is missing)")
    # Two pipes for each station process.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if hard < 2 * max(counts + [args.flood_stations]) + 64:
        sys.exit(f"broadcast_bench: {hard} open files are too few for the stations")
    try:
        if counts:
            scale_part(args, relay_program, station_program, counts)
        if args.flood:
            flood_part(args, relay_program, station_program)
        dosbox = shutil.which("dosbox")
        if not args.no_dosbox:
            if dosbox:
                dosbox_part(args, relay_program, station_program, dosbox)
            else:
                print("DOSBox: not installed, its part is left out")
    except Failure as failure:
        print(f"broadcast_bench: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
