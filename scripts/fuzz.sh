#!/usr/bin/env bash
# Runs every fuzz target built in BUILD (see `make fuzz`): first each input
# kept in fuzz/regressions/<target>/ once, then coverage-guided fuzzing from
# the seeds in fuzz/corpus/<target>/ for an equal share of SECONDS. New
# inputs go to BUILD/corpus/<target>/, never into the committed seeds; a
# crash is kept in BUILD/artifacts/<target>/ and fails the run.
# Usage: scripts/fuzz.sh BUILD SECONDS [TARGET...]
set -eu
cd "$(dirname "$0")/.."
build=$1
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
share=$(( seconds / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1

# Findings stop at the first report; leaks are findings too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-timeout=20 -rss_limit_mb=2048 -print_final_stats=1)

status=0
for t in "${targets[@]}"; do
    bin=$build/fuzz/$t
    artifacts=$build/artifacts/$t/
    mkdir -p "$build/corpus/$t" "$artifacts"
    log=$build/$t.log
    regressions=(fuzz/regressions/"$t"/*)
    if [ -e "${regressions[0]}" ]; then
        if ! "$bin" "${options[@]}" "${regressions[@]}" >"$log" 2>&1; then
            tail -n 60 "$log" >&2
            echo "fuzz $t: a kept regression input fails again (log: $log)" >&2
            status=1
            continue
        fi
    fi
    if "$bin" "${options[@]}" -max_total_time="$share" -artifact_prefix="$artifacts" \
        "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
        runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
        echo "fuzz $t: ${share}s, $runs inputs, no finding"
    else
        tail -n 60 "$log" >&2
        echo "fuzz $t: FINDING, input kept in $artifacts (log: $log);" \
             "once fixed, copy it into fuzz/regressions/$t/" >&2
        status=1
    fi
done
exit $status
