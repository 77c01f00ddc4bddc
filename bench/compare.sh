#!/usr/bin/env bash
# Times the release binary rendering the 60-second benchmark tune in 16-bit,
# side by side with sox synthesising 60 seconds of four voices, and with
# writing the same number of bytes with head (the floor no renderer can
# beat). Prints the medians of several runs and the two ratios.
#
# Then times every tune of the stress suite the same way, each against the
# write floor of its own output size, and prints one row per tune: median
# wall time and processor time (user + system, which waiting for the disk
# or for other processes does not count), output bytes, the floor's median
# wall and processor time, the ratio of the wall times, the time its
# double-precision sin calls take on their own, its goal and whether it is
# met, and the peak memory of one render. The suite is every folder of
# bench/tunes/ and the large tunes that bench/stresstunes.py writes on the
# spot (shortnotes, tenframenotes, longfile, floorsweep, slowsweep, nosweep,
# tenframesine, longsine). The goals: the benchmark tune sixty within 1.25
# times its floor; every other tune of notes of 10 frames or more within 2
# times, plus the time of its sin calls where it sweeps a sine (sweepsine,
# everything: a cycle that changes at every cycle needs a fresh sin in each
# of its frames); shortnotes, whose notes are 1 to 20 frames long, has none.
# Then pairs of tunes that play the same notes, in processor time: a sweep
# that falls to a cycle of 1 frame within 1.5 times the same notes without
# it (floorsweep against nosweep; slowsweep, which never reaches the floor,
# for comparison), and 10-frame notes within 2 times 441-frame notes on the
# same four channels (tenframesine against longsine). Last, the rate at which
# the library reads notation (wavelark_readrate on the long file; goal 100
# MB/s).
#
#   bench/compare.sh [runs] [tune]     (defaults: 15 bench/tunes/sixty)
#   BEFORE=/path/to/wavelark bench/compare.sh 21
#
# With BEFORE, the stress suite is also timed with that binary (an older
# build, say), in the same interleaved runs, in columns of their own.
# `tune` is the tune of the sox comparison. Take figures on an idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
tune=${2:-bench/tunes/sixty}

command -v sox >/dev/null || { echo "sox is needed: apt-get install -y sox" >&2; exit 2; }
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target wavelark_program wavelark_readrate \
    wavelark_sinecalls wavelark_sinetime >/dev/null
binary=build/default/wavelark

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$binary" -d "$tune" -o "$scratch/w.wav" -16
bytes=$(stat -c %s "$scratch/w.wav")

# Microseconds of one run of the command given.
timeit() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

w=() s=() f=()
for ((i = 0; i < runs; i++)); do
    w+=("$(timeit "$binary" -d "$tune" -o "$scratch/w.wav" -16)")
    s+=("$(timeit sox -n -r 44100 -b 16 -c 2 "$scratch/s.wav" synth 60 square 440 0 0 25 \
        triangle 110 whitenoise sine 660 remix 1,3v0.5,4v0.3 2,3v0.5,4v0.7 gain -6)")
    f+=("$(timeit sh -c "head -c $bytes /dev/zero > '$scratch/f.bin'")")
done
wm=$(printf '%s\n' "${w[@]}" | median)
sm=$(printf '%s\n' "${s[@]}" | median)
fm=$(printf '%s\n' "${f[@]}" | median)
echo "median of $runs runs, microseconds: wavelark $wm, sox $sm, write floor $fm ($bytes bytes)"
awk -v w="$wm" -v s="$sm" -v f="$fm" 'BEGIN {
    printf "wavelark is %.1f times faster than sox (goal: at least 15)\n", s / w
    printf "wavelark takes %.2f times the write floor (goal: at most 2)\n", w / f
}'

# The stress suite.
python3 bench/stresstunes.py "$scratch/generated" shortnotes tenframenotes longfile floorsweep \
    slowsweep nosweep tenframesine longsine
suite=()
for dir in bench/tunes/*/ "$scratch"/generated/*/; do suite+=("${dir%/}"); done

# Peak resident memory of one render in kilobytes, or "?" without GNU time.
peakmemory() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$scratch/memory" "$binary" -d "$1" -o "$scratch/m.wav" -16 \
            >/dev/null 2>&1
        cat "$scratch/memory"
    else
        echo "?"
    fi
}

# Milliseconds that the sin calls of one render of the tune take on their
# own: the calls are recorded while it renders, then timed alone.
sinetime() {
    rm -f "$scratch/sine.bin"
    WAVELARK_SINE_ARGUMENTS="$scratch/sine.bin" \
        LD_PRELOAD="$PWD/build/default/bench/libwavelark_sinecalls.so" \
        "$binary" -d "$1" -o "$scratch/s.wav" -16 >/dev/null 2>&1
    # No file: the render called no sin at all.
    if [ ! -e "$scratch/sine.bin" ]; then
        echo 0
        return
    fi
    build/default/bench/wavelark_sinetime "$scratch/sine.bin" "$runs" |
        awk '{for (i = 1; i < NF; i++) if ($(i + 1) == "ms,") print $i}'
}

declare -A sizes sines
for t in "${suite[@]}"; do
    "$binary" -d "$t" -o "$scratch/t.wav" -16
    sizes[$t]=$(stat -c %s "$scratch/t.wav")
    sines[$t]=$(sinetime "$t")
done
# Every run of every tune, its floor and the older build, interleaved across
# the tunes, timed by the clock and by the processor (bench/cputime.py).
for t in "${suite[@]}"; do
    printf 'w:%s\t%s -d %s -o %s -16\n' "$t" "$binary" "$t" "$scratch/t.wav"
    printf 'f:%s\tsh -c "head -c %s /dev/zero > %s"\n' "$t" "${sizes[$t]}" "$scratch/f.bin"
    if [ -n "${BEFORE:-}" ]; then
        printf 'b:%s\t%s -d %s -o %s -16\n' "$t" "$BEFORE" "$t" "$scratch/b.wav"
    fi
done >"$scratch/commands"
python3 bench/cputime.py "$runs" <"$scratch/commands" >"$scratch/times"
declare -A walls cpus
while read -r name wall cpu _; do
    walls[$name]=$wall
    cpus[$name]=$cpu
done <"$scratch/times"
ms() { awk -v us="$1" 'BEGIN {printf "%.1f", us / 1000}'; }

echo
echo "stress suite, 16-bit, median of $runs runs (peak memory of one run); wall"
echo "time, and processor time (user + system, \"cpu\") that waiting does not count:"
printf '%-14s %7s %7s %7s %7s %10s %7s %7s %7s %6s %-15s %7s\n' tune "bef ms" "bef cpu" \
    "ms" "cpu ms" "bytes" "floor" "fl cpu" "x floor" "sin ms" "goal (wall)" "peak KB"
for t in "${suite[@]}"; do
    tm=${walls[w:$t]}
    fl=${walls[f:$t]}
    bm=- bc=-
    if [ -n "${BEFORE:-}" ]; then
        bm=$(ms "${walls[b:$t]}")
        bc=$(ms "${cpus[b:$t]}")
    fi
    name=$(basename "$t")
    case $name in
    sixty) factor=1.25 sine=0 ;;
    shortnotes) factor=0 sine=0 ;;
    sweepsine | everything) factor=2 sine=1 ;;
    *) factor=2 sine=0 ;;
    esac
    awk -v name="$name" -v tm="$tm" -v cpu="${cpus[w:$t]}" -v bytes="${sizes[$t]}" -v fl="$fl" \
        -v flcpu="${cpus[f:$t]}" -v sinems="${sines[$t]}" -v factor="$factor" -v sine="$sine" \
        -v mem="$(peakmemory "$t")" -v before="$bm" -v beforecpu="$bc" 'BEGIN {
        goal = "none"
        if (factor > 0) {
            limit = factor * fl / 1000 + (sine ? sinems : 0)
            goal = sprintf("%s %.1f ms", tm / 1000 <= limit ? "met," : "missed,", limit)
        }
        printf "%-14s %7s %7s %7.1f %7.1f %10d %7.1f %7.1f %7.2f %6.1f %-15s %7s\n", name, before,
            beforecpu, tm / 1000, cpu / 1000, bytes, fl / 1000, flcpu / 1000, tm / fl, sinems,
            goal, mem
    }'
done

# The same notes with and without what makes them costly, in processor time
# of whole runs (start-up included): a sweep that falls to a cycle of 1
# frame, or one that never gets there, against no sweep; notes of 10 frames
# against notes of 441 on the same four channels.
echo
echo "processor time of the same notes, side by side (median ms of whole runs):"
pair() {
    local a=$scratch/generated/$1 b=$scratch/generated/$2
    awk -v a="$1" -v b="$2" -v ca="${cpus[w:$a]}" -v cb="${cpus[w:$b]}" -v goal="$3" 'BEGIN {
        verdict = goal > 0 ? sprintf(" (goal at most %s: %s)", goal,
                                     ca / cb <= goal ? "met" : "missed") : ""
        printf "%-13s %7.1f  against %-9s %7.1f: %.2f times%s\n", a, ca / 1000, b, cb / 1000,
            ca / cb, verdict
    }'
}
pair floorsweep nosweep 1.5
pair slowsweep nosweep 0
pair tenframesine longsine 2
echo
echo "notation read without rendering (goal: at least 100 MB/s):"
build/default/bench/wavelark_readrate "$scratch/generated/longfile" "$runs"
echo
bench/scorebench.sh "$runs"
