#!/usr/bin/env bash
# Times a site's round over 100,000 profiles: `vigprof report` and `vigprof check -r` on the
# profile directory, against `find ... | xargs vigprof check` and `find ... | xargs cksum`
# over the same files, all from the page cache. The four commands take turns within each
# round, in an order that moves on each round, so that other work on the machine falls on
# all of them alike; the medians are compared. Prints the medians (elapsed, and processor
# time) and the ratios side by side, and exits 1 when a goal is missed: check -r at most
# 1.0 of each find | xargs command, the report at most 1.2 of check -r.
#
# usage: bench/site/run.sh [BUILD-DIRECTORY]   (default: build, as ./vigilor builds it)
#   SITE_BENCH_PROFILES  the number of profiles (default 100000, in directories of 1,000)
#   SITE_BENCH_ROUNDS    rounds that count (default 9; 2 more go first to warm the cache)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
profiles=${SITE_BENCH_PROFILES:-100000}
rounds=${SITE_BENCH_ROUNDS:-9}

for tool in cksum find xargs python3; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }
done

cmake --build "$build" --target vigprof >/dev/null
vigprof=$build/bin/vigprof
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/opt" "$work/seed"

# A password, a master profile and a user profile sealed by vigprof itself; the site's
# profiles are copies of them (a stamp does not depend on the name), one in ten of them
# then changed by hand.
old=$(sed -n 's/^VIGILOR_MASTER_OLD_PASSWORD:[A-Z]*=//p' "$build/CMakeCache.txt")
printf '%s\n' "${old:-ZUDEL}" Bench Bench | "$vigprof" passwd --dir "$work/opt" >/dev/null
printf 'Bench\n' | "$vigprof" write --as guardw --dir "$work/opt" --master "$work/seed/master.prf" >/dev/null
printf 'Bench\n' | "$vigprof" write --as guardw --dir "$work/opt" --user --set AD_ALLOW_STOP=0 \
  "$work/seed/user.prf" >/dev/null
echo "writing $profiles profiles"
python3 - "$work" "$profiles" <<'PY'
import os, sys
work, count = sys.argv[1], int(sys.argv[2])
master = open(f"{work}/seed/master.prf", "rb").read()
user = open(f"{work}/seed/user.prf", "rb").read()
for i in range(count):
    directory = f"{work}/prf/d{i // 1000:03}"
    if i % 1000 == 0:
        os.makedirs(directory)
    body = master if i % 1000 == 0 else user
    if i % 10 == 7:
        body += b"AD_ALLOW_STOP.1\r\n"
    with open(f"{directory}/ws{i % 1000:04}.prf", "wb") as f:
        f.write(body)
PY

# The results first: the counts must be the ones written.
modified=$((profiles / 10))
summary=$("$vigprof" check -r "$work/prf" | tail -n 1 || true)
expected="$profiles files: $((profiles - modified)) valid, $modified modified, 0 errors"
[[ $summary == "$expected" ]] || { echo "run.sh: check -r says '$summary', not '$expected'" >&2; exit 1; }
report=$("$vigprof" report --dir "$work/opt" "$work/prf" | tail -n 1 || true)
[[ $report == "$expected; password code $profiles current, 0 stale, 0 missing, 0 unknown; $profiles listed" ]] ||
  { echo "run.sh: the report says '$report'" >&2; exit 1; }

cd "$work"
python3 - "$vigprof" "$rounds" "$profiles" <<'PY'
import os, statistics, subprocess, sys, time

vigprof, rounds, profiles = sys.argv[1], int(sys.argv[2]), sys.argv[3]
commands = {
    "vigprof report": [vigprof, "report", "--dir", "opt", "prf"],
    "vigprof check -r": [vigprof, "check", "-r", "prf"],
    "find|xargs vigprof": ["sh", "-c", f"find prf -name '*.prf' -print0 | xargs -0 '{vigprof}' check"],
    "find|xargs cksum": ["sh", "-c", "find prf -name '*.prf' -print0 | xargs -0 cksum"],
}
# (numerator, denominator, goal: the largest ratio of the medians)
ratios = [("vigprof check -r", "find|xargs vigprof", 1.0), ("vigprof check -r", "find|xargs cksum", 1.0),
          ("vigprof report", "vigprof check -r", 1.2), ("vigprof report", "find|xargs vigprof", None),
          ("vigprof report", "find|xargs cksum", None)]
ok_status = {0, 1}  # check and report say 1 when a profile is modified

def run(argv):
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    # find | xargs gives 123 when a run of vigprof check said 1
    if os.waitstatus_to_exitcode(status) not in ok_status | {123}:
        sys.exit(f"run.sh: {' '.join(argv)} failed")
    return elapsed, usage.ru_utime + usage.ru_stime

order = list(commands)
times = {name: [] for name in order}
for round in range(rounds + 2):
    for name in order:
        measured = run(commands[name])
        if round >= 2:
            times[name].append(measured)
    order = order[1:] + order[:1]
median = {name: (statistics.median(t[0] for t in ts), statistics.median(t[1] for t in ts))
          for name, ts in times.items()}
print(f"{profiles} profiles, {rounds} rounds, medians:")
for name, (elapsed, cpu) in median.items():
    print(f"  {name:20} {elapsed * 1000:8.1f} ms elapsed {cpu * 1000:8.1f} ms processor")
missed = False
print("ratios of the medians (elapsed; processor time in brackets):")
for top, bottom, goal in ratios:
    ratio, cpu_ratio = median[top][0] / median[bottom][0], median[top][1] / median[bottom][1]
    line = f"  {top} / {bottom}: {ratio:.2f} ({cpu_ratio:.2f})"
    if goal is not None:
        met = ratio <= goal
        missed |= not met
        line += f", goal at most {goal}: {'met' if met else 'MISSED'}"
    print(line)
sys.exit(1 if missed else 0)
PY
