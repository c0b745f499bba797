#!/bin/sh
# The bench rows of bench/README.md on two CPUs, in one command that builds nothing:
#   bench/pinned-rows.sh A,B [rows file] [Release build folder]
# Every benchmark runs pinned by `taskset -c A,B` (ours, the peers and cadsim inherit the pinning): the
# batch calibration of the 1-bit and the RGB scan beside gdalwarp, the crops in the window beside
# gdal_translate -srcwin, the fetch of 100 000 elements by BASIC, MicroStation V8's drawing calls and the
# transport's round trip. Inputs are generated on the first run, outputs compared before any time is taken,
# whole processes timed alternately, 8 rounds (BENCH_ROUNDS), plain and after 5 s idle, medians and
# ratios. The rows go to the file (default bench-rows-<date>.md) under a header naming the date, the CPU
# model, the CPUs and the load; the benchmarks' own output to the file's name with .log.
set -eu
cpus=${1:?usage: bench/pinned-rows.sh A,B [rows file] [Release build folder]}
rows=${2:-bench-rows-$(date -u +%Y%m%d-%H%M).md}
build=${3:-build/release}
rounds=${BENCH_ROUNDS:-8}
log=${rows%.md}.log
bench="$build/bench"

for tool in taskset gdalwarp gdal_translate /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 2; }
done
for b in WholeProgramBench ResampledEditBench FetchElementsBench DrawingCallsBench RoundTripBench; do
    [ -x "$bench/bench_$b" ] || { echo "missing: $bench/bench_$b (a Release build with -DSHEETSMITH_BENCH=ON)" >&2; exit 2; }
done
taskset -c "$cpus" true || { echo "cannot pin to CPUs $cpus" >&2; exit 2; }

model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
commit=$(git -C "$(dirname "$0")" rev-parse --short HEAD 2> /dev/null || echo unknown)
{
    echo "Run of $started, commit $commit, on $model, pinned to CPUs $cpus (taskset -c $cpus);"
    echo "$rounds rounds alternating, plain / after idle; load average at the start $(cut -d' ' -f1-3 /proc/loadavg)."
    echo
    echo "| row | ours | peer | ratio | peak ours / peer | note |"
    echo "|---|---|---|---|---|---|"
} > "$rows"
: > "$log"

export BENCH_TABLE="$(cd "$(dirname "$rows")" && pwd)/$(basename "$rows")" BENCH_STARTS=plain,idle
data="$(cd "$build" && pwd)/bench/data"
mkdir -p "$data"
step() {
    echo "== $*" | tee -a "$log"
    taskset -c "$cpus" "$@" >> "$log" 2>&1 || echo "   (exit $?: see $log)" | tee -a "$log"
}
start=$(date +%s)
step "$bench/bench_WholeProgramBench" "$rounds"
step env BENCH_EDITS=crop "$bench/bench_ResampledEditBench" "$data/edits" "$rounds"
step "$bench/bench_FetchElementsBench" 100000 BASIC "$rounds"
step "$bench/bench_DrawingCallsBench"
step "$bench/bench_RoundTripBench" 9 2000
{
    echo
    echo "Load average at the end $(cut -d' ' -f1-3 /proc/loadavg); $(( $(date +%s) - start )) s in all."
} >> "$rows"
echo "rows in $rows, the benchmarks' output in $log"
