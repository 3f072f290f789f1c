#!/usr/bin/env bash
# Times `vigprof check` against coreutils' `cksum` and against `cat` of the same files, in
# one run: 10,000 sealed profiles, and one sealed file of 256 MiB, both read from the page
# cache. The three commands take turns within each round, in an order that changes from
# round to round, so that other work on the machine falls on all of them alike; the medians
# of the rounds are compared. Prints, for each set of files, the medians (elapsed, and the
# processor time of user and system) and the ratios against the goals: at most 0.8 of
# cksum's time on both, and at most 2.0 of cat's on the large file. Exits 1 when a goal is
# missed, after making sure that vigprof finds every file valid.
#
# usage: bench/stamp/run.sh [BUILD-DIRECTORY]   (default: build, as ./vigilor builds it)
#   STAMP_BENCH_PROFILES, STAMP_BENCH_SIZE  change the number of profiles and the size
#   STAMP_BENCH_ROUNDS                      rounds that count (default 15; 2 more go first
#                                           to warm the cache)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
profiles=${STAMP_BENCH_PROFILES:-10000}
size=${STAMP_BENCH_SIZE:-268435456}
rounds=${STAMP_BENCH_ROUNDS:-15}

for tool in cksum cat python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }
done

cmake --build "$build" --target vigprof make_stamp_files >/dev/null
vigprof=$build/bin/vigprof
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "writing $profiles sealed profiles and one sealed file of $size bytes"
"$build/bench/stamp/make_stamp_files" "$work" "$profiles" "$size"

# The results first: every file must check valid.
cd "$work/profiles"
bad=$("$vigprof" check ./*.vgp | grep -cv ': valid$' || true)
[[ $bad == 0 ]] || { echo "run.sh: $bad profiles do not check valid" >&2; exit 1; }
"$vigprof" check ../large.vgp | grep -q ': valid$' || { echo "run.sh: large.vgp does not check valid" >&2; exit 1; }

python3 - "$vigprof" "$rounds" "$profiles" "$size" <<'PY'
import os, statistics, subprocess, sys, time

vigprof, rounds, profiles, size = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
names = sorted(n for n in os.listdir(".") if n.endswith(".vgp"))
commands = {"vigprof check": [vigprof, "check"], "cksum": ["cksum"], "cat": ["cat"]}
sets = [(f"{profiles} profiles", names), (f"one file of {size} bytes", ["../large.vgp"])]
# Goals: the largest ratio of vigprof's median to each other command's median.
goals = {"cksum": 0.8, "cat": None}, {"cksum": 0.8, "cat": 2.0}

def run(argv):
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"run.sh: {argv[0]} failed")
    return elapsed, usage.ru_utime + usage.ru_stime

missed = False
for (label, files), goal in zip(sets, goals):
    order = list(commands)
    times = {name: [] for name in order}
    for round in range(rounds + 2):
        for name in order:
            measured = run(commands[name] + files)
            if round >= 2:
                times[name].append(measured)
        order = order[1:] + order[:1]
    median = {name: (statistics.median(t[0] for t in ts), statistics.median(t[1] for t in ts))
              for name, ts in times.items()}
    print(f"{label}, {rounds} rounds, medians:")
    for name, (elapsed, cpu) in median.items():
        print(f"  {name:14} {elapsed * 1000:8.1f} ms elapsed {cpu * 1000:8.1f} ms processor")
    ours = median["vigprof check"]
    for name in ("cksum", "cat"):
        ratio, cpu_ratio = ours[0] / median[name][0], ours[1] / median[name][1]
        line = f"  vigprof check / {name}: {ratio:.2f} (processor time {cpu_ratio:.2f})"
        if goal[name] is not None:
            met = ratio <= goal[name]
            missed |= not met
            line += f", goal at most {goal[name]}: {'met' if met else 'MISSED'}"
        print(line)
sys.exit(1 if missed else 0)
PY
