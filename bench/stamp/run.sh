#!/usr/bin/env bash
# Times the stamp against the system's own tools on the same files, in one run, and prints
# every ratio side by side:
#   vigprof check  against cksum   on 10,000 sealed profiles     goal at most 0.8
#   vigprof check  against cat     on sealed files of 256 MiB and 1 GiB   at most 1.15
#   vigprof seal   against a safe copy on a profile               at most 1.0
#                                  on files of 64 MiB and 1 GiB   at most 1.1
#   GUARDD's first screen against dialog's (bench/terminal)       at most 1.0
# The safe copy is what a careful script does to replace a file: cp to a new name, sync of
# that file, mv over the old name, sync of the directory (coreutils' sync flushes the files
# it is given). Checks read from the page cache; seals and safe copies write and flush to
# the disk. The commands of one comparison take turns within each round, in an order that
# changes from round to round, so that other work on the machine falls on all of them alike;
# the medians of the rounds are compared, with the processor time each used beside them.
# Exits 1 when a goal is missed, after making sure that vigprof finds every file valid.
#
# usage: bench/stamp/run.sh [BUILD-DIRECTORY]   (default: build, as ./vigilor builds it)
#   STAMP_BENCH_PROFILES      number of profiles (default 10000)
#   STAMP_BENCH_CHECK_SIZES   sizes of the checked files (default 256 MiB and 1 GiB)
#   STAMP_BENCH_SEAL_SIZES    sizes of the sealed files (default 64 MiB and 1 GiB)
#   STAMP_BENCH_ROUNDS        rounds that count (default 15; 2 more go first to warm up)
#   STAMP_BENCH_STARTS        GUARDD and dialog starts (default 50; 0 leaves them out)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
profiles=${STAMP_BENCH_PROFILES:-10000}
check_sizes=${STAMP_BENCH_CHECK_SIZES:-268435456 1073741824}
seal_sizes=${STAMP_BENCH_SEAL_SIZES:-67108864 1073741824}
rounds=${STAMP_BENCH_ROUNDS:-15}
starts=${STAMP_BENCH_STARTS:-50}

for tool in cksum cat cp mv sync python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }
done

targets=(vigprof make_stamp_files)
[[ $starts == 0 ]] || targets+=(guardd-startup-bench)
cmake --build "$build" --target "${targets[@]}" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/stamp-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "writing $profiles sealed profiles and sealed files of $check_sizes and $seal_sizes bytes"
"$build/bench/stamp/make_stamp_files" "$work" "$profiles" 1024
for size in $check_sizes $seal_sizes; do
  [[ -e $work/$size.vgp ]] && continue
  mkdir -p "$work/make"
  "$build/bench/stamp/make_stamp_files" "$work/make" 0 "$size"
  mv "$work/make/large.vgp" "$work/$size.vgp"
done

python3 - "$build" "$work" "$rounds" "$starts" "$check_sizes" "$seal_sizes" <<'PY'
import os, statistics, subprocess, sys, time

build, work, rounds, starts = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
check_sizes, seal_sizes = sys.argv[5].split(), sys.argv[6].split()
vigprof = os.path.join(build, "bin", "vigprof")

def run(argv, stdin=None):
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL)
    if stdin:
        process.stdin.write(stdin)
        process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"run.sh: {' '.join(argv[:2])} failed")
    # The time it took and the processor time it used (a check of a large file reads its
    # parts on several threads, so it uses more than it takes).
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime

def run_all(steps):
    times = [run(step) for step in steps]
    return sum(t for t, _ in times), sum(c for _, c in times)

def size_text(size):
    size = int(size)
    return f"{size >> 30} GiB" if size >= 1 << 30 else f"{size >> 20} MiB"

# The results first: every file must check valid.
os.chdir(os.path.join(work, "profiles"))
names = sorted(n for n in os.listdir(".") if n.endswith(".vgp"))
files = {size: os.path.join(work, f"{size}.vgp") for size in check_sizes + seal_sizes}
out = subprocess.run([vigprof, "check"] + names + list(files.values()), capture_output=True, text=True).stdout
bad = [line for line in out.splitlines() if not line.endswith(": valid")]
if bad:
    sys.exit(f"run.sh: {len(bad)} files do not check valid, the first: {bad[0]}")

def seal(path):
    return lambda: run([vigprof, "seal", "--dir", work, path], stdin=b"Secret\n")

def safe_copy(path):
    new = os.path.join(os.path.dirname(path), "copy.new")
    return lambda: run_all([["cp", path, new], ["sync", new], ["mv", new, path], ["sync", os.path.dirname(path)]])

# Each comparison: what is measured, our command, the other one, the goal.
comparisons = [(f"check, {len(names)} profiles", ("vigprof check", lambda: run([vigprof, "check"] + names)),
                ("cksum", lambda: run(["cksum"] + names)), 0.8)]
for size in check_sizes:
    path = files[size]
    comparisons.append((f"check, {size_text(size)}", ("vigprof check", lambda p=path: run([vigprof, "check", p])),
                        ("cat", lambda p=path: run(["cat", p])), 1.15))
comparisons.append(("seal, a profile", ("vigprof seal", seal(os.path.join(work, "profiles", names[0]))),
                    ("safe copy", safe_copy(os.path.join(work, "profiles", names[0]))), 1.0))
for size in seal_sizes:
    comparisons.append((f"seal, {size_text(size)}", ("vigprof seal", seal(files[size])),
                        ("safe copy", safe_copy(files[size])), 1.1))

results = []
for label, ours, theirs, goal in comparisons:
    order = [ours, theirs]
    times = {ours[0]: [], theirs[0]: []}
    cpu = {ours[0]: [], theirs[0]: []}
    for round in range(rounds + 2):
        for name, measure in order:
            elapsed, used = measure()
            if round >= 2:
                times[name].append(elapsed)
                cpu[name].append(used)
        order.reverse()
    medians = (statistics.median(times[ours[0]]), statistics.median(times[theirs[0]]))
    results.append((label, ours[0], theirs[0], medians, goal))
    used = [statistics.median(cpu[name]) * 1000 for name in (ours[0], theirs[0])]
    print(f"  {label:24} {ours[0]} {medians[0] * 1000:9.1f} ms (processor {used[0]:7.1f} ms)   "
          f"{theirs[0]} {medians[1] * 1000:9.1f} ms (processor {used[1]:7.1f} ms)")

if starts > 0:
    # GUARDD against dialog on the same pseudo-terminal reader; the bench prints its ratio
    # last, as "ratio NUMBER".
    bench = os.path.join(build, "bench", "terminal", "guardd-startup-bench")
    out = subprocess.run([bench, str(starts)], capture_output=True, text=True).stdout
    print("".join("  " + line + "\n" for line in out.splitlines()), end="")
    medians = {}
    for line in out.splitlines():
        words = line.split()
        if len(words) > 2 and words[1] == "median":
            medians[words[0]] = float(words[2]) / 1000
    if "guardd" in medians and "dialog" in medians:
        results.append(("start, first screen", "guardd", "dialog", (medians["guardd"], medians["dialog"]), 1.0))
    else:
        print("  guardd or dialog did not start; their ratio is left out")

print(f"\nratios of the medians ({rounds} rounds, load {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors):")
missed = False
for label, ours, theirs, (a, b), goal in results:
    ratio = a / b
    met = ratio <= goal
    missed |= not met
    print(f"  {label:24} {ours} / {theirs}: {ratio:5.2f}   goal at most {goal}: {'met' if met else 'MISSED'}")
sys.exit(1 if missed else 0)
PY
