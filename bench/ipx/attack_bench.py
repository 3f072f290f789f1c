#!/usr/bin/env python3
"""Attack benchmark: ipxrelay under what an attacker on the site's network can send, with
forged sources, and the quiet and the restarts of an idle network.

    bench/ipx/attack_bench.py [--build DIR] [--stations 10000] [--idle-seconds 120]
                              [--parts reflection,icmp,flood,storm,idle,restart]

Addresses of 127.0.0.0/8 where nothing runs stand for forged sources. The reflection and
idle parts need no right; icmp and flood forge through a raw socket (bench/ipx/
ipx-bench-forge) and are left out, said so, when not run as root. Each part has a relay
of its own. Must, as each part prints it:

  reflection  1,000 stations; from a victim's address that never answers: a registration
              and a broadcast ping; 505 datagrams over 10 s (registrations, pings, alerts
              to all, packets to stations, guessed answers); one 576-byte alert to all.
              Back at the victim: at most 2 datagrams for each one sent and at most twice
              the bytes (a registration gets its answer and a ping, anything else one
              ping), no station reached; and an honest broadcast after it all brings every
              answer and nothing to the victim.
  icmp        200 stations; a forged unreachable report for every station every second
              for 10 s, and a broadcast each second: every answer of each.
  flood       200 stations; 50,000 forged registrations a second from 20,000 sources for
              6 s; in its middle a new station registers within 1 s and a broadcast to the
              200 brings every answer.
  storm       the stations (--stations); one of them sends 1,000 broadcasts a second for
              9 s; within 1 s of its end vignet-send --expect gets every answer; a relay
              under such a storm ends within 0.2 s of SIGTERM.
  idle        the stations, idle, with signs of life as our clients give them: the relay
              receives and sends at most 500 datagrams a second in all; one DOS test
              station (the real driver) sends at most 0.05 a second.
  restart     the stations through a restart with the state file: every answer of the
              next broadcast within 1 s; after kill -9 and a start, within 30 s, also
              with the table lost (the stations back by their next sign of life).

Exit status 1 when something that must hold did not."""

import argparse
import os
import re
import resource
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import broadcast_bench as bb  # noqa: E402

HEADER = bb.HEADER
ECHO = bb.ECHO_SOCKET


def node_of(address):
    return socket.inet_aton(address[0]) + struct.pack(">H", address[1])


def bare(destination_node, source_node, destination_socket=ECHO, size=30, packet_type=0):
    header = HEADER.pack(0xFFFF, size, 0, packet_type, bytes(4), destination_node, destination_socket, bytes(4),
                         source_node, ECHO if destination_socket == ECHO else 0x4000)
    return header + b"\x5a" * (size - 30)


def statistics(relay):
    """The relay's statistics line, on SIGUSR1: (received, sent)."""
    relay.process.send_signal(signal.SIGUSR1)
    while True:
        line = relay.process.stdout.readline()
        if not line:
            raise bb.Failure("the relay ended")
        found = re.search(r"since the start (\d+) datagrams received, (\d+) sent", line)
        if found:
            return int(found.group(1)), int(found.group(2))


def drain(sock, seconds):
    """What arrives at a socket within the time: (datagrams, bytes)."""
    count, size = 0, 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        sock.settimeout(max(deadline - time.monotonic(), 0.001))
        try:
            data = sock.recv(2048)
        except (socket.timeout, ConnectionRefusedError):
            continue
        count += 1
        size += len(data)
    return count, size


class ListedStations(bb.Stations):
    """Station processes that list their addresses once ready."""

    def grow(self, count):
        self.addresses = getattr(self, "addresses", [])
        while self.count < count:
            share = min(bb.STATIONS_PER_PROCESS, count - self.count)
            process = subprocess.Popen([self.program, self.server, str(share), str(2 + len(self.processes)),
                                        str(bb.REGISTRATION_RATE), "list"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            if process.stdout.readline().strip() != "ready":
                raise bb.Failure("the stations did not start")
            self.addresses += [process.stdout.readline().strip() for _ in range(share)]
            self.processes.append(process)
            self.count += share


def proven_socket(server, bind=("127.0.0.1", 0)):
    """A socket registered with the relay, its ping answered: a station of the relay."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(bind)
    sock.connect(server)
    sock.send(bb.REGISTRATION)
    own = node_of(sock.getsockname())
    deadline = time.monotonic() + 2
    while time.monotonic() < deadline:
        sock.settimeout(0.5)
        data = sock.recv(2048)
        if len(data) == 30 and data[10:14] == b"\xff" * 4:
            sock.send(bare(data[22:28], own))
            return sock, own
    raise bb.Failure("a station of the benchmark could not register")


def reflection_part(args, musts, programs):
    relay = bb.Relay(programs["relay"], ["--most-stations", "2000"])
    stations = bb.Stations(programs["stations"], relay.server)
    try:
        stations.grow(1000)
        victim = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        victim.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)  # within the setting above
        victim.bind(("127.9.0.1", 7000))
        own = node_of(victim.getsockname())
        a_station = socket.inet_aton("127.2.0.1") + struct.pack(">H", 1)  # any node: a station's or none
        alert = bare(b"\xff" * 6, own, 0x8717, 576, 4)
        ping = bare(b"\xff" * 6, own)
        cases = [
            ("a registration and a broadcast ping", [bb.REGISTRATION, ping]),
            ("505 datagrams over 10 s", [[bb.REGISTRATION, ping, alert, bare(a_station, own, 0x8717, 576, 4),
                                          bare(b"\x01\x02\x03\x04\x05\x06", own)][i % 5] for i in range(505)]),
            ("one 576-byte alert to all", [alert]),
        ]
        for what, datagrams in cases:
            before = statistics(relay)
            pace = 10 / len(datagrams) if len(datagrams) > 100 else 0
            for datagram in datagrams:
                victim.sendto(datagram, relay.server)
                if pace:
                    time.sleep(pace)
            back, size = drain(victim, 1)
            after = statistics(relay)
            sent = sum(len(d) for d in datagrams)
            print(f"reflection: {what}: {len(datagrams)} datagrams, {sent} bytes sent; {back} datagrams, {size} bytes "
                  f"back (a gain of {back / len(datagrams):.2f} in datagrams, {size / sent:.2f} in bytes); the relay "
                  f"sent {after[1] - before[1]} in all", flush=True)
            musts.check(back <= 2 * len(datagrams) and size <= 2 * sent, f"{what}: at most 2 datagrams each, twice the bytes")
            musts.check(after[1] - before[1] == back, f"{what}: nothing went to any station")
        results = bb.send_rounds(programs["sender"], relay.server, 1000, 1)
        back, _ = drain(victim, 0.5)
        print(f"reflection: an honest broadcast after it: {results[0][0]}/1000 answers; {back} datagrams to the victim",
              flush=True)
        musts.check(results[0][0] == 1000 and back == 0, "no forged entry receives a broadcast; every answer back")
    finally:
        stations.stop()
        relay.stop()


def icmp_part(args, musts, programs):
    relay = bb.Relay(programs["relay"])
    stations = ListedStations(programs["stations"], relay.server)
    try:
        stations.grow(200)
        forger = subprocess.Popen([programs["forge"], "unreachable", f"{relay.server[0]}:{relay.server[1]}", "1000",
                                   "10"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        forger.stdin.write("\n".join(stations.addresses) + "\n")
        forger.stdin.close()
        forger.stdin = None
        rounds = []
        for _ in range(10):
            time.sleep(0.5)
            rounds.append(bb.send_rounds(programs["sender"], relay.server, 200, 1)[0][0])
        out, _ = forger.communicate(timeout=30)
        print(f"icmp: {out.strip()}; answers of a broadcast each second meanwhile: {rounds}", flush=True)
        musts.check(all(r == 200 for r in rounds), "forged unreachable reports for every station cost no answer")
    finally:
        stations.stop()
        said = relay.stop()
        print("icmp: " + said[-1], flush=True)


def flood_part(args, musts, programs):
    relay = bb.Relay(programs["relay"])
    stations = bb.Stations(programs["stations"], relay.server)
    try:
        stations.grow(200)
        forger = subprocess.Popen([programs["forge"], "registrations", f"{relay.server[0]}:{relay.server[1]}",
                                   "20000", "50000", "6"], stdout=subprocess.PIPE, text=True)
        time.sleep(3)
        newcomer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        newcomer.bind(("127.0.0.1", 0))
        took = bb.register(newcomer, relay.server, wait=5)
        answers = bb.send_rounds(programs["sender"], relay.server, 200, 1)[0]
        out, _ = forger.communicate(timeout=30)
        print(f"flood: {out.strip()} in 6 s; in its middle a new station registered "
              f"{'in %.3f s' % took if took is not None else 'NOT AT ALL'}, a broadcast brought {answers[0]}/200 "
              f"answers, the last {answers[1]:.1f} ms after the send", flush=True)
        musts.check(took is not None and took <= 1, "under the flood a new station registered within 1 s")
        musts.check(answers[0] == 200, "under the flood a broadcast to 200 brought every answer")
    finally:
        stations.stop()
        said = relay.stop()
        print("flood: " + said[-1], flush=True)


def storm(server, seconds, rate=1000):
    sock, own = proven_socket(server, ("127.0.0.1", 0))
    alert = bare(b"\xff" * 6, own, 0x8717, 576, 4)
    start = time.monotonic()
    sent = 0
    while time.monotonic() - start < seconds:
        due = int((time.monotonic() - start) * rate)
        while sent < due:
            try:
                sock.send(alert)
            except ConnectionRefusedError:
                pass
            sent += 1
        time.sleep(0.001)
    return sent


def storm_part(args, musts, programs):
    count = args.stations
    relay = bb.Relay(programs["relay"], ["--most-stations", str(count + 2000)])
    stations = bb.Stations(programs["stations"], relay.server)
    try:
        stations.grow(count)
        sent = storm(relay.server, 9)
        ended = time.monotonic()
        done = subprocess.run([programs["vignet-send"], "--server", f"{relay.server[0]}:{relay.server[1]}", "--expect",
                               str(count), "--wait", "3", "after the storm"], capture_output=True, text=True, timeout=60)
        took = time.monotonic() - ended
        answers = sum(1 for line in done.stdout.splitlines() if line.endswith(" result=1"))
        print(f"storm: {sent} broadcasts of 576 bytes in 9 s from one station to {count}; then vignet-send --expect "
              f"{count}: status {done.returncode}, {answers} answers, done {took:.2f} s after the storm's end",
              flush=True)
        musts.check(done.returncode == 0 and answers == count and took <= 1,
                    "after the storm vignet-send gets every answer within 1 s of its end")
        stopper = subprocess.Popen([sys.executable, "-c", "import sys; sys.path.insert(0, sys.argv[1]); "
                                    "import attack_bench as a; a.storm((sys.argv[2], int(sys.argv[3])), 5)",
                                    os.path.dirname(os.path.abspath(__file__)), relay.server[0], str(relay.server[1])])
        time.sleep(2)
        asked = time.monotonic()
        relay.process.send_signal(signal.SIGTERM)
        relay.process.wait(timeout=10)
        ended = time.monotonic() - asked
        stopper.wait(timeout=10)
        print(f"storm: under a storm the relay ended {ended * 1000:.0f} ms after SIGTERM", flush=True)
        print("storm: " + relay.process.stdout.read().splitlines()[-1], flush=True)
        musts.check(ended <= 0.2, "the relay ends within 0.2 s of SIGTERM under a storm")
    finally:
        stations.stop()
        if relay.process.poll() is None:
            relay.stop()


def idle_part(args, musts, programs):
    count = args.stations
    relay = bb.Relay(programs["relay"], ["--most-stations", str(count + 2000)])
    stations = bb.Stations(programs["stations"], relay.server)
    try:
        stations.grow(count)
        time.sleep(30)  # past the first signs of life of the registration's burst
        before, at = statistics(relay), time.monotonic()
        time.sleep(args.idle_seconds)
        after, seconds = statistics(relay), time.monotonic() - at
        rate = (after[0] - before[0] + after[1] - before[1]) / seconds
        print(f"idle: {count} idle stations over {seconds:.0f} s: {after[0] - before[0]} datagrams received, "
              f"{after[1] - before[1]} sent, {rate:.0f} a second in all", flush=True)
        musts.check(rate <= 500, f"{count} idle stations cost the relay at most 500 datagrams a second")
    finally:
        stations.stop()
        relay.stop()
    relay = bb.Relay(programs["relay"])
    station = bb.StationProcesses(programs["station"], relay.server, 1)
    try:
        time.sleep(1)
        before, at = statistics(relay), time.monotonic()
        time.sleep(args.idle_seconds)
        after, seconds = statistics(relay), time.monotonic() - at
        rate = (after[0] - before[0]) / seconds
        print(f"idle: one DOS test station over {seconds:.0f} s: {after[0] - before[0]} datagrams sent "
              f"({rate:.3f} a second)", flush=True)
        musts.check(rate <= 0.05, "one idle station sends at most 0.05 datagrams a second")
    finally:
        station.stop()
        relay.stop()


def until_every_answer(programs, server, count, within):
    """Seconds from now until a broadcast brings every answer, or None within the time."""
    start = time.monotonic()
    while time.monotonic() - start < within:
        answers = bb.send_rounds(programs["sender"], server, count, 1)[0][0]
        if answers == count:
            return time.monotonic() - start
    return None


def restart_part(args, musts, programs):
    count = args.stations
    state = tempfile.mkdtemp(prefix="vigilor-bench-")
    options = ["--most-stations", str(count + 2000), "--state-file", os.path.join(state, "stations")]
    relay = bb.Relay(programs["relay"], options)
    server = relay.server
    stations = bb.Stations(programs["stations"], relay.server)
    try:
        stations.grow(count)
        # A restart; a kill once the table has been written at its interval; a kill with the
        # table lost, so that every station comes back by its next sign of life.
        for how in ("restart", "kill -9", "kill -9 without the table"):
            if how == "restart":
                relay.stop()
            else:
                if how == "kill -9":
                    time.sleep(25)
                relay.process.kill()
                relay.process.wait()
                if how != "kill -9":
                    os.remove(os.path.join(state, "stations"))
            relay = bb.Relay(programs["relay"], [*options[:2], "--port", str(server[1]), *options[2:]])
            took = until_every_answer(programs, server, count, 40)
            print(f"restart: {count} stations after a {how}: every answer "
                  f"{'%.2f s after the start' % took if took is not None else 'NOT within 40 s'}", flush=True)
            most = 1 if how == "restart" else 30
            musts.check(took is not None and took <= most, f"after a {how}, every answer within {most} s")
    finally:
        stations.stop()
        relay.stop()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--stations", type=int, default=10000)
    parser.add_argument("--idle-seconds", type=float, default=120)
    parser.add_argument("--parts", default="reflection,icmp,flood,storm,idle,restart")
    args = parser.parse_args()
    parts = args.parts.split(",")
    programs = {
        "relay": os.path.join(args.build, "bin", "ipxrelay"),
        "vignet-send": os.path.join(args.build, "bin", "vignet-send"),
        "stations": os.path.join(args.build, "bench", "ipx", "ipx-bench-stations"),
        "sender": os.path.join(args.build, "bench", "ipx", "ipx-bench-sender"),
        "station": os.path.join(args.build, "bench", "ipx", "ipx-bench-station"),
        "forge": os.path.join(args.build, "bench", "ipx", "ipx-bench-forge"),
    }
    for program in programs.values():
        if not os.access(program, os.X_OK):
            sys.exit(f"attack_bench: build the tree first ({program} is missing)")
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    musts = bb.Musts()
    restore = {}
    run = {"reflection": reflection_part, "icmp": icmp_part, "flood": flood_part, "storm": storm_part,
           "idle": idle_part, "restart": restart_part}
    try:
        restore = bb.kernel_setting()
        for part in parts:
            if part in ("icmp", "flood") and os.geteuid() != 0:
                print(f"{part}: left out: forged sources need a raw socket (run as root)", flush=True)
                continue
            run[part](args, musts, programs)
    except bb.Failure as failure:
        print(f"attack_bench: {failure}", file=sys.stderr)
        return 1
    finally:
        bb.put_back(restore)
    if musts.failed:
        print("attack_bench: did not hold: " + "; ".join(musts.failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
