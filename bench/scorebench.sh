#!/usr/bin/env bash
# Scores: compiling the ten-minute, four-part benchmark score with nested
# repeats (goal: a few milliseconds), rendering it from the score against
# rendering the folder it compiles to, interleaved, in processor time (goal:
# at most 1.05 times), and how memory grows with the expansion.
#
#   bench/scorebench.sh [runs]      (default 15)
#
# bench/compare.sh runs it last. Take figures on an idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target wavelark_program wavelark_scorebench >/dev/null
binary=build/default/wavelark
bench=build/default/bench/wavelark_scorebench
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$bench" write "$scratch/ten.wlks"
"$binary" -d "$scratch/ten.wlks" --expand "$scratch/ten"
echo "compiling the ten-minute score (goal: a few ms):"
"$bench" open "$scratch/ten.wlks" 51

printf 's\t%s -d %s -o %s -16\n' "$binary" "$scratch/ten.wlks" "$scratch/s.wav" >"$scratch/commands"
printf 'f\t%s -d %s -o %s -16\n' "$binary" "$scratch/ten" "$scratch/f.wav" >>"$scratch/commands"
python3 bench/cputime.py "$runs" <"$scratch/commands" >"$scratch/times"
cmp "$scratch/s.wav" "$scratch/f.wav"
awk -v runs="$runs" '{wall[$1] = $2; cpu[$1] = $3} END {
    printf "rendering it, 16-bit, median of %d runs: from the score %.1f ms (cpu %.1f),\n", runs,
        wall["s"] / 1000, cpu["s"] / 1000
    printf "from the compiled folder %.1f ms (cpu %.1f): %.3f times in processor time (goal: at most 1.05)\n",
        wall["f"] / 1000, cpu["f"] / 1000, cpu["s"] / cpu["f"]
}' "$scratch/times"

echo "memory as the expansion grows ([c1]N in one part):"
for n in 1000 100000 1000000 10000000 40000000 999999999; do
    "$bench" memory "$n"
done
