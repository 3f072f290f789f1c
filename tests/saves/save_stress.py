#!/usr/bin/env python3
"""Saves of one profile by several programs at once, and saves killed part way.

Run on purpose with the full counts (the system calls of one save; two and three writers
of 1,000 saves each, and three that do not overwrite what another saved meanwhile, beside a
loop of checks; 2,000 saves killed at random moments; a kill at every rename, write, fsync
and unlink of a save through strace; a new profile's save killed at each of its file
calls), or with small counts as part of the test suite:

  save_stress.py --vigprof BUILD/vigprof                                        # full run
  save_stress.py --vigprof BUILD/vigprof --saves 40 --kills 80 --most-calls 30 --new-step 3  # the suite's

What must hold: every check says valid; no save fails but those that found another's save
(without --overwrite, exit 3); the versions seen on disk are saves reported saved, in the
order each writer made them, and none reported failed ever is; the last profile is the last
successful save of one writer; nothing is left in the directory; after a kill the profile
is the old one or the new one, sealed, the next save succeeds and nothing is left beside
the profile. Exit status 0 when all held, 1 with the first fault found.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

PASSWORD = "Secret"
DEADLINE = 60  # seconds for any one program run
ADMINISTRATORS = ["guardw", "guardd", "admin"]


class Fault(Exception):
    pass


class Skip(Exception):
    """A step the system here does not allow: reported, and the run ends as skipped."""


SKIPPED_STATUS = 77  # what CTest takes for a skipped test (SKIP_RETURN_CODE)


def run(args, stdin="", timeout=DEADLINE):
    env = None
    if args[0] == "strace":
        # The leak checker of a sanitizer build cannot work under a tracer and fails the run.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    try:
        done = subprocess.run(args, input=stdin.encode(), capture_output=True, timeout=timeout, env=env)
    except subprocess.TimeoutExpired as expired:
        raise Fault(f"{' '.join(args)}: no end within {timeout} s") from expired
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


def command_of(profile):
    """The LAN_MSG_CMD of the profile as it is on disk now, or None."""
    try:
        with open(profile, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None
    for line in data.split(b"\r\n"):
        if line.startswith(b"LAN_MSG_CMD."):
            return line[len(b"LAN_MSG_CMD."):].decode("latin-1")
    return None


class Site:
    """A profile directory and the program directory with password.dat."""

    def __init__(self, vigprof, master_old, overwrite_flag):
        self.vigprof = vigprof
        self.root = tempfile.mkdtemp(prefix="vigilor-stress-")
        self.program = os.path.join(self.root, "program")
        self.profiles = os.path.join(self.root, "profiles")
        os.mkdir(self.program)
        os.mkdir(self.profiles)
        self.profile = os.path.join(self.profiles, "site.prf")
        self.overwrite_flag = overwrite_flag
        self.master_old = master_old
        status, out, err = run([vigprof, "passwd", "--dir", self.program], f"{master_old}\n{PASSWORD}\n{PASSWORD}\n")
        if status != 0:
            raise Fault(f"passwd: {status} {out}{err}")

    def write_args(self, administrator, command, overwrite=True):
        args = [self.vigprof, "write", "--as", administrator, "--master", "--command", command, "--dir", self.program]
        if overwrite and self.overwrite_flag:
            args.append("--overwrite")
        return args + [self.profile]

    def save(self, administrator, command, overwrite=True):
        return run(self.write_args(administrator, command, overwrite), PASSWORD + "\n")

    def check(self):
        status, out, _ = run([self.vigprof, "check", self.profile])
        return status, out.strip()

    def others(self):
        return sorted(n for n in os.listdir(self.profiles) if n != "site.prf")

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def writers_at_once(site, writers, saves, overwrite=True):
    status, out, err = site.save("guardw", "start")
    if status != 0:
        raise Fault(f"first save: {status} {out}{err}")
    results = {}  # command -> exit status
    seen = []     # the commands the watcher saw, in order
    checks = {"valid": 0, "other": []}
    stop = threading.Event()

    def writer(index):
        administrator = ADMINISTRATORS[index % len(ADMINISTRATORS)]
        for n in range(saves):
            command = f"w{index}-{n:05d}"
            results[command] = site.save(administrator, command, overwrite)[0]

    def watcher():
        while not stop.is_set():
            status, line = site.check()
            if status == 0 and line.endswith(": valid"):
                checks["valid"] += 1
            else:
                checks["other"].append(line)
            command = command_of(site.profile)
            if command is not None and (not seen or seen[-1] != command):
                seen.append(command)

    threads = [threading.Thread(target=writer, args=(i,)) for i in range(writers)]
    watch = threading.Thread(target=watcher)
    watch.start()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    stop.set()
    watch.join()
    if seen[-1:] != [command_of(site.profile)]:
        seen.append(command_of(site.profile))

    # Without --overwrite a save that finds another writer's save since it read the profile
    # ends with 3, writing nothing; no other failure may happen.
    allowed = (0,) if overwrite else (0, 3)
    failed = {c: s for c, s in results.items() if s not in allowed}
    declined = sum(1 for s in results.values() if s == 3)
    if checks["other"]:
        raise Fault(f"{len(checks['other'])} checks did not say valid, first: {checks['other'][0]}")
    if failed:
        raise Fault(f"{len(failed)} of {len(results)} saves failed, e.g. {sorted(failed.items())[:5]}")
    last_of_writer = {}
    for command in seen:
        if command == "start":
            continue
        if command not in results:
            raise Fault(f"on disk but never saved: {command!r}")
        if results[command] != 0:
            raise Fault(f"reported failed but on disk: {command}")
        writer_index, n = command[1:].split("-")
        if int(n) <= last_of_writer.get(writer_index, -1):
            raise Fault(f"{command} on disk after a later save of its writer")
        last_of_writer[writer_index] = int(n)
    final = seen[-1]
    last_saved = {c.split("-")[0]: c for c in sorted(c for c, s in results.items() if s == 0)}
    if final not in last_saved.values():
        raise Fault(f"the last profile {final} is not the last save of its writer")
    if site.others():
        raise Fault(f"left in the directory: {site.others()}")
    outcome = "all saved" if overwrite else f"{declined} not saved as another saved meanwhile, all others saved"
    return f"{writers} writers x {saves} saves: {outcome}, {checks['valid']} checks valid, {len(seen)} versions seen"


def after_interrupted_save(site, before, attempted, index):
    """The profile is old or new and sealed; the next save succeeds and clears up."""
    status, line = site.check()
    if status != 0:
        raise Fault(f"after kill {index}: {line}")
    now = command_of(site.profile)
    if now not in (before, attempted):
        raise Fault(f"after kill {index}: the profile holds {now!r}, neither {before!r} nor {attempted!r}")
    follow = f"next-{index}"
    status, out, err = site.save(ADMINISTRATORS[index % 3], follow)
    if status != 0:
        raise Fault(f"the save after kill {index} failed: {status} {out}{err}")
    if command_of(site.profile) != follow or site.check()[0] != 0:
        raise Fault(f"the save after kill {index} is not on disk sealed")
    if site.others():
        raise Fault(f"left after the save that followed kill {index}: {site.others()}")
    return follow


def random_kills(site, kills, seed):
    rng = random.Random(seed)
    before = "start"
    if site.save("guardw", before)[0] != 0:
        raise Fault("first save failed")
    started = time.monotonic()
    for _ in range(5):
        site.save("guardd", before)
    span = (time.monotonic() - started) / 5
    killed_part_way = 0
    for index in range(kills):
        attempted = f"kill-{index}"
        args = site.write_args(ADMINISTRATORS[index % 3], attempted)
        child = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        child.stdin.write((PASSWORD + "\n").encode())
        child.stdin.close()
        time.sleep(rng.uniform(0, span * 1.2))
        child.send_signal(signal.SIGKILL)
        try:
            child.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired as expired:
            raise Fault(f"kill {index}: the program did not end") from expired
        if child.returncode == -signal.SIGKILL:
            killed_part_way += 1
        before = after_interrupted_save(site, before, attempted, index)
    return f"{kills} saves killed at random moments ({killed_part_way} before their end): all held"


def require_strace(what):
    """strace is part of the set-up: missing, it is a fault; where the system does not let it
    trace (a container without ptrace), the step is skipped and the run says so."""
    if not shutil.which("strace"):
        raise Fault(f"strace is not installed (scripts/setup-deps installs it): {what} not made")
    if run(["strace", "-o", os.devnull, "true"])[0] != 0:
        raise Skip(f"strace cannot trace here: {what} not made")


def injected_kills(site, syscalls, most):
    require_strace("the kills at each system call")
    before = "start"
    if site.save("guardw", before)[0] != 0:
        raise Fault("first save failed")
    runs = 0
    index = 0
    for syscall in syscalls:
        for when in range(1, most + 1):
            attempted = f"{syscall}-{when}"
            args = ["strace", "-f", "-o", os.devnull, "-e", f"inject={syscall}:signal=SIGKILL:when={when}"]
            status, _, _ = run(args + site.write_args(ADMINISTRATORS[when % 3], attempted), PASSWORD + "\n")
            runs += 1
            before = after_interrupted_save(site, before, attempted, index)
            index += 1
            if command_of(site.profile) == attempted:
                break  # the save got past its last such call: later numbers change nothing
    return f"{runs} saves killed at each {', '.join(syscalls)}: all held"


def calls_of_a_new_save(site, administrator, name):
    """The file and descriptor calls of one save of a new profile, from the first that names
    its directory: (call, how many of that call came before it, counted from the start)."""
    trace = os.path.join(site.root, "calls")
    args = site.write_args(administrator, "traced")[:-1] + [name]
    status, out, err = run(["strace", "-o", trace, "-e", "trace=%file,%desc"] + args, PASSWORD + "\n")
    os.remove(name)
    if status != 0:
        raise Fault(f"the traced save of a new profile failed: {out}{err}")
    calls, counts, started = [], {}, False
    for line in open(trace, encoding="latin-1"):
        match = re.match(r"(\w+)\(", line)
        if not match:
            continue
        call = match.group(1)
        counts[call] = counts.get(call, 0) + 1
        started = started or (call != "execve" and site.profiles in line)
        if started:
            calls.append((call, counts[call]))
    os.remove(trace)
    return calls


def new_profile_kills(site, step):
    """A new profile's save killed at each of its system calls, in each administrator's rules:
    the name is then missing or a whole sealed profile (never an empty or cut file that
    every later save refuses), the profile beside it is untouched, and the next save of the
    name succeeds and leaves nothing beside it."""
    require_strace("the kills of a new profile's save")
    if site.save("guardw", "beside")[0] != 0:
        raise Fault("first save failed")
    beside = open(site.profile, "rb").read()
    name = os.path.join(site.profiles, "new.prf")
    runs = 0
    for administrator in ADMINISTRATORS:
        for call, when in calls_of_a_new_save(site, administrator, name)[ADMINISTRATORS.index(administrator) % step::step]:
            where = f"{administrator}, {call} {when}"
            args = ["strace", "-o", os.devnull, "-e", f"inject={call}:signal=SIGKILL:when={when}"]
            run(args + site.write_args(administrator, "killed")[:-1] + [name], PASSWORD + "\n")
            runs += 1
            if os.path.lexists(name) and run([site.vigprof, "check", name])[0] != 0:
                raise Fault(f"killed at {where}: {name} is there but not a sealed profile")
            for follower in ADMINISTRATORS:
                status, out, err = run(site.write_args(follower, "after")[:-1] + [name], PASSWORD + "\n")
                if status != 0 or run([site.vigprof, "check", name])[0] != 0:
                    raise Fault(f"killed at {where}: the next save by {follower} failed: {status} {out}{err}")
            if sorted(os.listdir(site.profiles)) != ["new.prf", "site.prf"]:
                raise Fault(f"killed at {where}: left after the next saves: {os.listdir(site.profiles)}")
            if open(site.profile, "rb").read() != beside:
                raise Fault(f"killed at {where}: the profile beside it changed")
            os.remove(name)
    which = "each" if step == 1 else f"one in {step}"
    return f"{runs} saves of a new profile killed at {which} of their file calls: none left a bad file"


def traced_save(site):
    """One save's system calls: the new file on the disk before its rename, the directory's
    record of the rename after it, and "saved" reported only then; for password.dat too."""
    require_strace("the trace of a save")
    if site.save("guardw", "start")[0] != 0:
        raise Fault("first save failed")
    os.remove(os.path.join(site.program, "password.dat"))  # the save sets a password up first
    trace = os.path.join(site.root, "trace")
    args = ["strace", "-f", "-o", trace, "-e", "trace=openat,fsync,rename,write"]
    status, out, err = run(args + site.write_args("guardw", "traced"), f"{site.master_old}\n{PASSWORD}\n{PASSWORD}\n")
    if status != 0:
        raise Fault(f"the traced save failed: {out}{err}")
    opened, events = {}, []
    for line in open(trace, encoding="latin-1"):
        call = re.sub(r"^\d+\s+", "", line)  # the process number strace puts first
        if call.startswith("openat(") and "= " in call:
            fd = call.rsplit("= ", 1)[1].split()[0]
            opened[fd] = call.split('"')[1]
        elif call.startswith("fsync("):
            events.append(("fsync", opened.get(call[6:].split(")")[0], "?")))
        elif call.startswith("rename("):
            parts = call.split('"')
            events.append(("rename", parts[1], parts[3]))
        elif call.startswith("write(1,") and "saved" in call:
            events.append(("reported",))
    for target in (site.profile, os.path.join(site.program, "password.dat")):
        renames = [i for i, e in enumerate(events) if e[0] == "rename" and e[2] == target]
        if len(renames) != 1:
            raise Fault(f"not one rename onto {target}: {events}")
        at = renames[0]
        temporary, directory = events[at][1], os.path.dirname(target)
        if ("fsync", temporary) not in events[:at]:
            raise Fault(f"{temporary} was not flushed before its rename: {events}")
        after = events[at + 1:]
        if ("fsync", directory) not in after:
            raise Fault(f"{directory} was not flushed after the rename: {events}")
        if ("reported",) not in after[after.index(("fsync", directory)):]:
            raise Fault(f"saved was reported before the flushes: {events}")
    return "a traced save: each new file flushed before its rename, its directory after it, then saved"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vigprof", required=True)
    parser.add_argument("--master-old", default="ZUDEL")
    parser.add_argument("--saves", type=int, default=1000, help="saves of each writer")
    parser.add_argument("--kills", type=int, default=2000)
    parser.add_argument("--most-calls", type=int, default=60, help="the highest call number killed at")
    parser.add_argument("--seed", type=int, default=22)
    parser.add_argument("--new-step", type=int, default=1,
                        help="a new profile's save killed at every Nth of its calls in each administrator's rules")
    parser.add_argument("--no-overwrite-flag", action="store_true", help="for a vigprof without --overwrite")
    parser.add_argument("--only", choices=["trace", "writers", "kills", "inject", "new"])
    args = parser.parse_args()
    steps = [
        ("trace", traced_save),
        ("writers", lambda s: writers_at_once(s, 2, args.saves)),
        ("writers", lambda s: writers_at_once(s, 3, args.saves)),
        ("writers", lambda s: writers_at_once(s, 3, args.saves, overwrite=False)),
        ("kills", lambda s: random_kills(s, args.kills, args.seed)),
        ("inject", lambda s: injected_kills(s, ["rename", "write", "fsync", "unlink"], args.most_calls)),
        ("new", lambda s: new_profile_kills(s, args.new_step)),
    ]
    skipped = []
    for name, step in steps:
        if args.only and args.only != name:
            continue
        site = Site(args.vigprof, args.master_old, not args.no_overwrite_flag)
        try:
            print(step(site), flush=True)
        except Skip as skip:
            print(f"SKIPPED: {skip}", flush=True)
            skipped.append(str(skip))
        except Fault as fault:
            print(f"FAULT: {fault}", flush=True)
            return 1
        finally:
            site.close()
    # A step that could not run makes the whole run a skip, never a pass.
    return SKIPPED_STATUS if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
