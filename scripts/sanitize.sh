#!/usr/bin/env bash
# Builds the tests, the renderer and the plug-ins with AddressSanitizer + UndefinedBehaviorSanitizer
# and runs the whole suite; then builds them with ThreadSanitizer and runs the concurrency tests
# (each host stress test for LUMBRA_STRESS_SECONDS, 20 s by default). Prints every sanitizer report
# and exits non-zero on any report, or any failing test; any undefined behaviour also ends the
# process that shows it, a test's child process included, so its test fails. Reports from inside
# third-party libraries that are known and harmless are suppressed in scripts/sanitizers/, each with
# its reason; each phase ends by listing the suppressions that matched and how often.
#
# The fuzz phase, asked for by name, builds the libFuzzer targets of tests/fuzz with clang under
# AddressSanitizer + UndefinedBehaviorSanitizer: the renderer's audio-file reader, the plug-in's
# state restore, and the CLAP entry's block events and state. Each replays its seeds
# (tests/fuzz/corpus/, crashing inputs found so far included), then fuzzes a copy of them for LUMBRA_FUZZ_SECONDS (180 s by default); any report, hang (a unit
# over 5 s) or memory blow-up (over 2 GB) is a finding, saved under build-fuzz/fuzz-runs/.
#
#   JOBS=1 bash scripts/sanitize.sh            # address and thread
#   bash scripts/sanitize.sh address           # only AddressSanitizer + UndefinedBehaviorSanitizer
#   bash scripts/sanitize.sh thread            # only ThreadSanitizer
#   LUMBRA_FUZZ_SECONDS=600 bash scripts/sanitize.sh fuzz   # only the fuzz targets, 10 min each
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 0 ]; then phases=("$@"); else phases=(address thread); fi
JOBS=${JOBS:-$(nproc)}
export LUMBRA_STRESS_SECONDS=${LUMBRA_STRESS_SECONDS:-20}
LUMBRA_FUZZ_SECONDS=${LUMBRA_FUZZ_SECONDS:-180}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
supp="$PWD/scripts/sanitizers"

bash scripts/setup.sh

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# Tests that run threads against each other: the host stress tests, the in-process editor opened
# while audio runs, the parameter announcements handed from a restore to the audio thread, and the
# latency a Phase change hands from the audio thread to a VST3 host. Not the LV2 latency cases:
# JUCE's LV2 host makes a new instance at every prepare and destroys the old one on its own thread
# while the plug-in's parameter tree still flushes on the plug-in's message thread, a race between
# two parts of the framework that those tests, preparing again and again, run into.
concurrency_tests='Stress|WhileAudioRuns|ParameterAnnouncer|Hosted.(ReportsTheLatency|AStateThatChangesPhase).*/VST3'

failed=0
start=$SECONDS

# Further CMake arguments of a phase's build (the fuzz phase's compiler and option).
cmake_extra=()

configure_and_build ()   # dir, sanitizers, targets...
{
    local dir=$1 sanitizers=$2
    shift 2
    # -O1 with debug information: readable stacks, and much quicker to build than the -O3 of Release.
    cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
        -DLUMBRA_SANITIZE="$sanitizers" "${cmake_extra[@]}" >/dev/null
    cmake --build "$dir" --parallel "$JOBS" --target "$@"
}

# Counts the reports a phase left in its log folder, and those printed to a test's output instead
# (UndefinedBehaviorSanitizer writes to stderr when AddressSanitizer's runtime is loaded too), and
# prints them; then lists the suppressions that matched.
report ()   # name, log folder
{
    local name=$1 logs=$2 count=0
    shopt -s nullglob
    local files=("$logs"/*)
    shopt -u nullglob

    for f in "${files[@]}"; do
        local n
        n=$(grep -cE '^(==[0-9]+==ERROR: |WARNING: ThreadSanitizer: |.*: runtime error: )' "$f" || true)
        [ "$n" -gt 0 ] || continue
        count=$((count + n))
        echo "----- $f"
        cat "$f"
    done

    echo "$name: $count sanitizer report(s)"
    [ "$count" -eq 0 ] || failed=1

    # ThreadSanitizer lists "<count> <kind>:<pattern>" after "Matched N suppressions"; LeakSanitizer
    # lists "<count> <bytes> <pattern>" under "Suppressions used:".
    echo "$name: suppressions matched (times, suppression):"
    awk '/ThreadSanitizer: Matched [0-9]+ suppressions/ { tsan = 1; next }
         tsan && /^[0-9]+ [a-z_]+:/ { hits[$2] += $1; next }
         { tsan = 0 }
         /^Suppressions used:/ { lsan = 1; next }
         lsan && /^ *[0-9]+ +[0-9]+ / { hits["leak:" $3] += $1; next }
         /^-+$/ { lsan = 0 }
         END { for (s in hits) { printf "  %6d  %s\n", hits[s], s; any = 1 } if (! any) print "  none" }' \
        "${files[@]}" </dev/null | sort -k2
}

run_tests ()   # dir, log folder, ctest arguments...
{
    local dir=$1 logs=$2
    shift 2
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@" 2>&1 | tee "$logs/ctest-output" || failed=1
}

# The fuzz phase's own packages: clang, and its runtimes with libFuzzer.
install_fuzz_tools ()
{
    local missing=() p
    for p in clang libclang-rt-14-dev; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done

    if [ ${#missing[@]} -gt 0 ]; then
        local SUDO=""
        [ "$(id -u)" -ne 0 ] && SUDO=sudo
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# What a fuzz target's log says went wrong, on one line.
fuzz_problem ()   # log
{
    grep -m1 -E '^SUMMARY: |==lumbra-fuzz== broken promise|ERROR: libFuzzer: ' "$1" \
        || echo "exited without a report (see $1)"
}

# One fuzz target: each seed alone first, so a seed that crashes (a fault come back) is a finding of
# its own; then the fuzzer on a copy of the seeds that pass, for LUMBRA_FUZZ_SECONDS. Findings go to
# the target's folder under build-fuzz/fuzz-runs/, each replayed once more for its report.
fuzz_target ()   # name, program, longest input in bytes
{
    local name=$1 program=$2 max_len=$3
    local seeds="$PWD/tests/fuzz/corpus/$name"
    local work="$PWD/build-fuzz/fuzz-runs/$name"
    local corpus="$work/corpus" findings="$work/findings"
    # A unit takes milliseconds: five seconds is a hang, 2 GB a blow-up.
    local limits=(-timeout=5 -rss_limit_mb=2048 -max_len="$max_len" -dict="$PWD/tests/fuzz/$name.dict")
    local found=0 seed

    rm -rf "$work" && mkdir -p "$corpus" "$findings"

    for seed in "$seeds"/*; do
        if "$program" "${limits[@]}" "$seed" >"$work/seed.log" 2>&1; then
            cp "$seed" "$corpus/"
        else
            found=$((found + 1))
            cp "$seed" "$findings/seed-$(basename "$seed")"
            mv "$work/seed.log" "$findings/seed-$(basename "$seed").log"
            echo "$name: FINDING: seed $seed: $(fuzz_problem "$findings/seed-$(basename "$seed").log")"
        fi
    done

    local seeded
    seeded=$(find "$corpus" -type f | wc -l)
    local started=$SECONDS
    # In a child process per job, so the run goes on after a finding and every one is kept. The
    # fuzzer and its jobs are a process group of their own, ended with this script if it is stopped.
    setsid "$program" "${limits[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$LUMBRA_FUZZ_SECONDS" -artifact_prefix="$findings/" "$corpus" >"$work/fuzz.log" 2>&1 &
    fuzzer=$!
    wait "$fuzzer" || true
    fuzzer=
    local took=$((SECONDS - started))

    local status execs cov ft
    status=$(grep -E '^#[0-9]+: cov: ' "$work/fuzz.log" | tail -n 1 || true)
    execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$status")
    cov=$(sed -E 's/.* cov: ([0-9]+).*/\1/' <<<"$status")
    ft=$(sed -E 's/.* ft: ([0-9]+).*/\1/' <<<"$status")

    if [ -z "$status" ]; then
        found=$((found + 1))
        echo "$name: FINDING: the fuzzer did not run: $(fuzz_problem "$work/fuzz.log")"
    fi

    # The same fault is often found through many inputs: the first few are replayed for their
    # reports, the rest only counted.
    local artifacts artifact replayed=0
    shopt -s nullglob
    artifacts=("$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*)
    shopt -u nullglob
    for artifact in "${artifacts[@]}"; do
        found=$((found + 1))
        replayed=$((replayed + 1))
        if [ "$replayed" -le 10 ]; then
            "$program" "${limits[@]}" "$artifact" >"$artifact.log" 2>&1 || true
            echo "$name: FINDING: $artifact: $(fuzz_problem "$artifact.log")"
        fi
    done
    [ "$replayed" -le 10 ] || echo "$name: $((replayed - 10)) more findings in $findings"
    [ "$found" -eq 0 ] || echo "$name: to shrink a finding before keeping it in tests/fuzz/corpus/$name:" \
        "$program -minimize_crash=1 -runs=100000 -exact_artifact_path=SMALLER FINDING"

    local files bytes
    files=$(find "$corpus" -type f | wc -l)
    bytes=$(du -sk "$corpus" | cut -f1)
    echo "$name: ${execs:-0} executions in $took s, cov: ${cov:-?} ft: ${ft:-?}, corpus $seeded seeds -> $files files" \
         "($bytes KB), findings: $found" | tee -a "$PWD/build-fuzz/fuzz-runs/figures"

    [ "$found" -eq 0 ] || failed=1
}

for phase in "${phases[@]}"; do
    phase_start=$SECONDS

    case $phase in
        address)
            dir=build-asan
            logs="$PWD/$dir/sanitizer-logs"
            # Building runs JUCE's LV2 helper, which loads the instrumented plug-in: no leak check there.
            ASAN_OPTIONS=detect_leaks=0 configure_and_build "$dir" address,undefined lumbra-tests lumbra-host-tests
            rm -rf "$logs" && mkdir -p "$logs"
            export ASAN_OPTIONS="log_path=$logs/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
            export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=1"
            # With AddressSanitizer's runtime loaded, UndefinedBehaviorSanitizer ignores its log_path
            # and would otherwise carry on after a report: halting makes every report a failure.
            export UBSAN_OPTIONS="log_path=$logs/ubsan:suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
            # Not the Debian package: packing the instrumented binaries (hundreds of megabytes with
            # their debug information) outlasts the test's time limit, and the package runs none of
            # our code of its own. The ordinary suite builds and checks it.
            run_tests "$dir" "$logs" -E 'Installed.DebianPackage'
            unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
            report "AddressSanitizer + UndefinedBehaviorSanitizer" "$logs"
            ;;
        thread)
            dir=build-tsan
            logs="$PWD/$dir/sanitizer-logs"
            configure_and_build "$dir" thread lumbra-tests lumbra-host-tests
            rm -rf "$logs" && mkdir -p "$logs"
            export TSAN_OPTIONS="log_path=$logs/tsan:suppressions=$supp/tsan.supp:print_suppressions=1:second_deadlock_stack=1:history_size=4"
            run_tests "$dir" "$logs" -R "$concurrency_tests"
            unset TSAN_OPTIONS
            report "ThreadSanitizer" "$logs"
            ;;
        fuzz)
            # The fuzzer runs in the background: stopping this script stops it and its jobs too.
            fuzzer=
            trap '[ -z "$fuzzer" ] || kill -- "-$fuzzer" 2>/dev/null; exit 143' TERM INT HUP
            install_fuzz_tools
            dir=build-fuzz
            # Only the fuzz targets and what they link: the plug-in's shared code, the renderer's library.
            cmake_extra=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMBRA_FUZZ=ON)
            CC=clang CXX=clang++ configure_and_build "$dir" address,undefined lumbra-fuzz
            cmake_extra=()
            rm -rf "$dir/fuzz-runs" && mkdir -p "$dir/fuzz-runs"
            # Any report ends the unit that shows it; leaks are checked after every unit that
            # allocated more than it freed.
            export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
            export LSAN_OPTIONS="suppressions=$supp/lsan.supp"
            export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
            fuzz_target input "$dir/tests/fuzz/lumbra-fuzz-input" 4096
            fuzz_target state "$dir/tests/fuzz/lumbra-fuzz-state" 8192
            fuzz_target clap "$dir/tests/fuzz/lumbra-fuzz-clap" 8192
            fuzz_target preset "$dir/tests/fuzz/lumbra-fuzz-preset" 4096
            unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
            trap - TERM INT HUP
            ;;
        *)
            echo "unknown phase '$phase' (address, thread or fuzz)" >&2
            exit 2
            ;;
    esac

    echo "$phase phase: $((SECONDS - phase_start)) s"
done

echo "sanitize.sh: $((SECONDS - start)) s in all"
exit $failed
