#!/usr/bin/env bash
# Times `vigprof check` against coreutils' `cksum` on the same files, in one run:
# 10,000 sealed profiles, and one sealed file of 256 MiB. Both are read from the page
# cache (each command runs warm first). Prints the mean times and the ratios against the
# goals (at most as long as cksum on the profiles, 1.2 times on the large file), after making sure
# that vigprof finds every file valid.
#
# usage: bench/stamp/run.sh [BUILD-DIRECTORY]   (default: build)
#   STAMP_BENCH_PROFILES, STAMP_BENCH_SIZE  change the number of profiles and the size
#   STAMP_BENCH_RUNS                        runs per command (default 10)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
profiles=${STAMP_BENCH_PROFILES:-10000}
size=${STAMP_BENCH_SIZE:-268435456}
runs=${STAMP_BENCH_RUNS:-10}

for tool in hyperfine cksum python3; do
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

hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$work/profiles.json" \
  -n "vigprof check, $profiles profiles" "$vigprof check ./*.vgp" \
  -n "cksum, $profiles profiles" "cksum ./*.vgp" >/dev/null
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$work/large.json" \
  -n "vigprof check, $size bytes" "$vigprof check ../large.vgp" \
  -n "cksum, $size bytes" "cksum ../large.vgp" >/dev/null

python3 - "$work/profiles.json" 1.0 "$work/large.json" 1.2 <<'PY'
import json, sys
status = 0
for path, goal in zip(sys.argv[1::2], sys.argv[2::2]):
    ours, theirs = json.load(open(path))["results"]
    ratio = ours["mean"] / theirs["mean"]
    ok = ratio <= float(goal)
    status |= not ok
    print(f'{ours["command"]}: {ours["mean"]*1000:.1f} ms (sd {ours["stddev"]*1000:.1f}); '
          f'{theirs["command"]}: {theirs["mean"]*1000:.1f} ms (sd {theirs["stddev"]*1000:.1f}); '
          f'ratio {ratio:.2f}, goal {goal}: {"met" if ok else "MISSED"}')
sys.exit(status)
PY
