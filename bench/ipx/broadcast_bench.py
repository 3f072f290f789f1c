#!/usr/bin/env python3
"""Broadcast benchmark: N stations on ipxrelay, one alert to all, the time until every
station's client general packet is back.

    bench/ipx/broadcast_bench.py [--build DIR] [--stations 200] [--rounds 5]

The stations are separate processes (bench/ipx/ipx-bench-station of the build), each a
station of its own on the relay; the sender is this script, which registers on the relay
itself so that only the network path is timed: from the send of the broadcast to the
last answer."""

import argparse
import os
import re
import socket
import statistics
import struct
import subprocess
import sys
import time

HEADER = struct.Struct(">HHBB4s6sH4s6sH")
SENDER_SOCKET = 0x4000
CLIENT_SOCKET = 0x8717


def register(relay):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
    sock.settimeout(2)
    sock.sendto(HEADER.pack(0xFFFF, 30, 0, 0, bytes(4), bytes(6), 2, bytes(4), bytes(6), 2), relay)
    answer, _ = sock.recvfrom(2048)
    return sock, answer[10:16]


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


def one_round(sock, relay, node, stations):
    answered = set()
    sock.settimeout(0.5)
    packet = alert_packet(node, b"Benchmark alert")
    start = time.perf_counter()
    sock.sendto(packet, relay)
    while len(answered) < stations:
        try:
            data, _ = sock.recvfrom(2048)
        except socket.timeout:
            break
        if len(data) == 576 and data[16:18] == struct.pack(">H", SENDER_SOCKET) and data[31] == 2:
            answered.add(data[22:28])
    return time.perf_counter() - start, len(answered)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--stations", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    relay_program = os.path.join(args.build, "bin", "ipxrelay")
    station_program = os.path.join(args.build, "bench", "ipx", "ipx-bench-station")
    for program in (relay_program, station_program):
        if not os.access(program, os.X_OK):
            sys.exit(f"broadcast_bench: build the tree first ({program} is missing)")

    relay_process = subprocess.Popen([relay_program, "--port", "0"], stdout=subprocess.PIPE, text=True)
    stations = []
    try:
        line = relay_process.stdout.readline()
        port = int(re.search(r":(\d+)$", line.strip()).group(1))
        relay = ("127.0.0.1", port)
        environment = dict(os.environ, IPX_SERVER=f"127.0.0.1:{port}")
        for _ in range(args.stations):
            stations.append(subprocess.Popen([station_program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                             env=environment, text=True))
        for station in stations:
            if station.stdout.readline().strip() != "ready":
                sys.exit("broadcast_bench: a station did not start")
        sock, node = register(relay)
        times = []
        for round_number in range(args.rounds):
            seconds, answers = one_round(sock, relay, node, args.stations)
            print(f"round {round_number + 1}: {answers}/{args.stations} answers in {seconds * 1000:.1f} ms")
            if answers == args.stations:
                times.append(seconds * 1000)
        if times:
            print(f"all {args.stations} answers back: best {min(times):.1f} ms, "
                  f"median {statistics.median(times):.1f} ms, worst {max(times):.1f} ms")
        return 0 if len(times) == args.rounds else 1
    finally:
        for station in stations:
            station.stdin.close()
        for station in stations:
            station.wait()
        relay_process.terminate()
        relay_process.wait()


if __name__ == "__main__":
    sys.exit(main())
