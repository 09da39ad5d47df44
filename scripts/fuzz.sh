#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while: fuzz.sh SECONDS FUZZ_DIR.
# Each starts from the committed corpus (fuzz/corpus/<target>, read only); what
# it learns goes to FUZZ_DIR/work/<target>, its log to FUZZ_DIR/findings/<target>-<seconds>s.log
# and a finding to FUZZ_DIR/findings/<target>-crash-*. Fails on the first
# finding: after the fix, add the reproducer to fuzz/corpus/<target>/.
#
# For long runs: FUZZ_TARGETS picks targets (default all four), FUZZ_RUNS
# stops each after that many executions, FUZZ_FLAGS passes more libFuzzer
# flags. JUCE keeps the strings it has seen in a pool, so libFuzzer's leak
# check after every input keeps running the input twice; a long run can pass
# FUZZ_FLAGS=-detect_leaks=0 and rely on the leak check at exit.
set -u
seconds=${1:?seconds per target}
dir=${2:?fuzz build folder}
root=$(cd "$(dirname "$0")/.." && pwd)
targets=${FUZZ_TARGETS:-state state_text preset render_options}
extra=${FUZZ_FLAGS:-}
[ -n "${FUZZ_RUNS:-}" ] && extra="$extra -runs=$FUZZ_RUNS"

for target in $targets; do
    dict="$root/fuzz/dict/state.dict"
    [ "$target" = render_options ] && dict="$root/fuzz/dict/render_options.dict"
    mkdir -p "$dir/work/$target" "$dir/findings"
    log="$dir/findings/$target-${seconds}s.log"
    echo "fuzzing $target for $seconds s"
    # shellcheck disable=SC2086 # extra holds separate flags
    "$dir/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 -dict="$dict" $extra \
        -artifact_prefix="$dir/findings/$target-" -print_final_stats=1 \
        "$dir/work/$target" "$root/fuzz/corpus/$target" >"$log" 2>&1
    status=$?
    grep -aE '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" | sed 's/^/    /'
    if [ $status -ne 0 ]; then
        grep -aE '^(==[0-9]+==|SUMMARY|.*check failed|.*Test unit written)' "$log" | sed 's/^/    /'
        echo "fuzz_$target found a problem; see $log"
        exit 1
    fi
done
