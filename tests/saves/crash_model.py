#!/usr/bin/env python3
"""The crash model of a save: every state a power cut can leave on a disk that keeps only what
was flushed.

A save of an existing profile, of a new profile and a change of password.dat are traced
(strace: each create, write, flush, rename, link and unlink with its bytes). The model then
replays the calls up to each point and, at each, every subset of the operations not yet
flushed (a file's writes since its last fsync, a directory's names since its last fsync)
as a disk may keep them, in their order. In every such state the file must hold its old
bytes or its new bytes (a new profile: no file or the new one), never anything between.
As a control the same traces are replayed without their flushes: then torn states must be
found, or the model tells nothing. Exit status 0 when all held, 1 with the first fault, 77
when strace cannot trace here.

  crash_model.py --vigprof BUILD/vigprof [--master-old PASSWORD]
"""
import argparse
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

PASSWORD = "Secret"
SKIPPED = 77
DEADLINE = 60


class Fault(Exception):
    pass


def run(args, stdin=""):
    # The leak checker of a sanitizer build cannot work under a tracer and fails the run.
    env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    done = subprocess.run(args, input=stdin.encode(), capture_output=True, timeout=DEADLINE, env=env)
    return done.returncode, done.stdout.decode("latin-1") + done.stderr.decode("latin-1")


CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)(?:<([^>]*)>)?")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
FD = re.compile(r"^(\d+)<([^>]*)>")


def unescape(text):
    return bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", text))


def operations(trace, directory):
    """The calls of the trace that touch names or files in the directory, as operations:
    ("create", name), ("write", name-at-open, offset, bytes), ("fsync", path),
    ("rename", a, b), ("link", a, b), ("unlink", name). Files are followed by their
    descriptor's path at open (strace -y), writes at the descriptor's offset."""
    ops, offsets = [], {}
    inside = lambda path: os.path.dirname(path) == directory or path == directory
    for line in open(trace, encoding="latin-1"):
        match = CALL.match(line)
        if not match:
            continue
        call, args, result, fdpath = match.groups()
        if int(result) < 0:
            continue
        fdpath = unescape(fdpath).decode("latin-1") if fdpath else None
        strings = [unescape(s).decode("latin-1") for s in STRING.findall(args)]
        if call == "openat" and fdpath and inside(fdpath):
            if "O_CREAT" in args:
                ops.append(("create", fdpath))
            offsets[int(result)] = [fdpath, 0]
        elif call == "lseek":
            fd = FD.match(args)
            if fd and int(fd.group(1)) in offsets and "SEEK_SET" in args:
                offsets[int(fd.group(1))][1] = int(result)
        elif call in ("write", "pwrite64"):
            fd = FD.match(args)
            if not fd or not inside(unescape(fd.group(2)).decode("latin-1")) or int(fd.group(1)) not in offsets:
                continue
            data = unescape(STRING.search(args).group(1))
            opened = offsets[int(fd.group(1))]
            if call == "pwrite64":
                offset = int(args.rsplit(",", 1)[1])
            else:
                offset = opened[1]
                opened[1] += len(data)
            ops.append(("write", opened[0], offset, data))
        elif call in ("fsync", "fdatasync"):
            fd = FD.match(args)
            if fd and inside(unescape(fd.group(2)).decode("latin-1")):
                ops.append(("fsync", unescape(fd.group(2)).decode("latin-1")))
        elif call in ("rename", "renameat2", "link") and len(strings) >= 2 and inside(strings[1]):
            ops.append(("link" if call == "link" else "rename", strings[0], strings[1]))
        elif call in ("unlink", "unlinkat") and strings and inside(strings[-1]):
            ops.append(("unlink", strings[-1]))
    return ops


class Disk:
    """Names to files and files to bytes, each with what is on the disk for sure."""

    def __init__(self, files):
        self.names = {name: index for index, name in enumerate(files)}  # name -> file
        self.bytes = {index: data for index, data in enumerate(files.values())}
        self.next = len(files)

    def copy(self):
        other = Disk({})
        other.names, other.bytes, other.next = dict(self.names), dict(self.bytes), self.next
        return other

    def apply(self, op, created):
        kind = op[0]
        if kind == "create":
            if op[1] not in self.names:
                self.names[op[1]] = created[op]
                self.bytes.setdefault(created[op], b"")
        elif kind == "write":
            file = created.get(("opened", op[1]), self.names.get(op[1]))
            if file is None:
                return
            data = bytearray(self.bytes.get(file, b""))
            if len(data) < op[2]:
                data.extend(b"\0" * (op[2] - len(data)))
            data[op[2]:op[2] + len(op[3])] = op[3]
            self.bytes[file] = bytes(data)
        elif kind in ("rename", "link"):
            if op[1] in self.names:
                self.names[op[2]] = self.names[op[1]]
                if kind == "rename":
                    del self.names[op[1]]
        elif kind == "unlink":
            self.names.pop(op[1], None)


def crash_states(before, ops, target, flushes=True):
    """Every state of the target's name at every crash point: its bytes, or None."""
    created, opened_files, next_file = {}, {}, len(before)
    # Each create makes one file; a write goes to the file its name had when it was opened.
    names = dict((n, i) for i, n in enumerate(before))
    for op in ops:
        if op[0] == "create" and op[1] not in names:
            created[op] = next_file
            names[op[1]] = next_file
            next_file += 1
        elif op[0] == "write":
            created[("opened", op[1])] = names.get(op[1])
        elif op[0] in ("rename", "link") and op[1] in names:
            names[op[2]] = names[op[1]]
            if op[0] == "rename":
                del names[op[1]]
        elif op[0] == "unlink":
            names.pop(op[1], None)
    durable = Disk(before)
    current = Disk(before)
    pending = []  # operations since their flush, in order
    states = []
    for op in ops + [None]:
        # The crash comes before op: the disk holds the durable state and any subset of
        # the pending operations.
        for count in range(len(pending) + 1):
            for subset in itertools.combinations(pending, count):
                disk = durable.copy()
                for kept in subset:
                    disk.apply(kept, created)
                file = disk.names.get(target)
                states.append(None if file is None else disk.bytes.get(file, b""))
        if op is None:
            break
        if op[0] == "fsync":
            if not flushes:
                continue
            path = op[1]
            keep = []
            for p in pending:
                is_data = p[0] == "write"
                flushed_file = is_data and (created.get(("opened", p[1])) == current.names.get(path) or p[1] == path)
                flushed_dir = not is_data and os.path.dirname(p[-1]) == path
                if flushed_file or flushed_dir:
                    durable.apply(p, created)
                else:
                    keep.append(p)
            pending = keep
            continue
        current.apply(op, created)
        pending.append(op)
    return states


def check(name, states, old, new):
    torn = [s for s in states if s not in (old, new)]
    return len(states), len(torn)


def traced(args, stdin, trace):
    status, out = run(["strace", "-f", "-y", "-xx", "-s", "1000000", "-o", trace,
                       "-e", "trace=openat,lseek,write,pwrite64,fsync,fdatasync,rename,renameat2,link,unlink,unlinkat"]
                      + args, stdin)
    if status != 0:
        raise Fault(f"{' '.join(args)}: {status} {out}")


def scenario(label, directory, target, args, stdin, root):
    old = open(target, "rb").read() if os.path.exists(target) else None
    before = {os.path.join(directory, n): open(os.path.join(directory, n), "rb").read()
              for n in sorted(os.listdir(directory)) if os.path.isfile(os.path.join(directory, n))}
    trace = os.path.join(root, "trace")
    traced(args, stdin, trace)
    new = open(target, "rb").read()
    ops = operations(trace, directory)
    states = crash_states(before, ops, target)
    count, torn = check(label, states, old, new)
    if torn:
        raise Fault(f"{label}: {torn} of {count} crash states neither old nor new")
    control = crash_states(before, ops, target, flushes=False)
    control_count, control_torn = check(label, control, old, new)
    if control_torn == 0:
        raise Fault(f"{label}: without its flushes no state is torn either: the model tells nothing")
    return f"{label}: {count} crash states, all old or new ({control_torn} of {control_count} torn without the flushes)"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vigprof", required=True)
    parser.add_argument("--master-old", default="ZUDEL")
    args = parser.parse_args()
    if not shutil.which("strace"):
        print("FAULT: strace is not installed (scripts/setup-deps installs it)")
        return 1
    if run(["strace", "-o", os.devnull, "true"])[0] != 0:
        print("SKIPPED: strace cannot trace here")
        return SKIPPED
    root = tempfile.mkdtemp(prefix="vigilor-crash-")
    try:
        program = os.path.join(root, "program")
        profiles = os.path.join(root, "profiles")
        os.mkdir(program)
        os.mkdir(profiles)
        status, out = run([args.vigprof, "passwd", "--dir", program], f"{args.master_old}\n{PASSWORD}\n{PASSWORD}\n")
        if status != 0:
            raise Fault(f"passwd: {out}")
        profile = os.path.join(profiles, "site.prf")
        write = lambda who, command, name: [args.vigprof, "write", "--as", who, "--master", "--overwrite",
                                            "--command", command, "--dir", program, name]
        status, out = run(write("guardw", "first", profile), PASSWORD + "\n")
        if status != 0:
            raise Fault(f"first save: {out}")
        for who in ("guardw", "guardd", "admin"):
            print(scenario(f"{who}: an existing profile", profiles, profile, write(who, f"changed by {who}", profile),
                           PASSWORD + "\n", root), flush=True)
            new = os.path.join(profiles, f"new-{who}.prf")
            print(scenario(f"{who}: a new profile", profiles, new, write(who, "new", new), PASSWORD + "\n", root),
                  flush=True)
        print(scenario("password.dat", program, os.path.join(program, "password.dat"),
                       [args.vigprof, "passwd", "--dir", program], f"{PASSWORD}\nRenewed\nRenewed\n", root), flush=True)
    except Fault as fault:
        print(f"FAULT: {fault}", flush=True)
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
