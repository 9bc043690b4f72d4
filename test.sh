#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   0. the source checks: includes and links only point down the layers (tools/layers.txt), and
#      no page-command code or configuration key is written as a literal where a name exists,
#   1. the threaded tests under ThreadSanitizer,
#   2. the libFuzzer targets (clang), each run briefly over its seed corpus, one per processor,
#   3. the acceptance suite: the release build driven under virtual X servers (tests/acceptance),
#      the tests side by side,
#   4. the Debug build under AddressSanitizer and UndefinedBehaviorSanitizer (all tests).
# ctest's summary of the Debug build comes last, followed by each stage's time (with the compiler
# cache's hits, and the machine's load) and the list of what failed, if anything.
set -uo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh || exit 1
jobs=$(nproc)
status=0
# What failed, repeated at the very end: a CI log that keeps only its last lines still names it.
failures=()
failed() { # stage, log file (its failing lines are repeated at the end)
  status=1
  failures+=("$1")
  [ -f "${2:-}" ] && failures+=("$(grep -E 'FAILED|Failed|\*\*\*|Timeout|^FAIL:|^ERROR:|error:' "$2" | tail -n 12)")
}

# Each stage's time, the compiler cache's hits in it (each stage logs its compiles) and the load.
times=()
stage() { # name
  stage_name=$1; stage_began=$SECONDS
  echo "== $1"
  export CCACHE_STATSLOG=$PWD/build/ccache.$(tr -c 'a-zA-Z0-9\n' - <<<"$1" | head -c 40).log
  rm -f "$CCACHE_STATSLOG"
}
stage_done() {
  local cache="" hits
  if [ -s "$CCACHE_STATSLOG" ]; then
    hits=$(ccache --show-log-stats 2>/dev/null | awk '/^ *Hits:/ {print $2 " of " $4 " compiles from the cache"; exit}')
    [ -n "$hits" ] && cache=", $hits"
  fi
  times+=("$(printf '%6d s  %s (load %s%s)' $((SECONDS - stage_began)) "$stage_name" "$(cut -d' ' -f1 /proc/loadavg)" "$cache")")
}

configure() { # dir, extra args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
}
mkdir -p build

# The source checks (quick; the Debug build's configuration checks the links as well).
stage "Source checks"
checks=0
tools/check-layers.py >build/source-checks.log 2>&1 || checks=1
tools/check-vocabulary.py >>build/source-checks.log 2>&1 || checks=1
[ "$checks" = 0 ] || { cat build/source-checks.log; failed "Source checks" build/source-checks.log; }
stage_done

# ThreadSanitizer: only the threaded tests.
if [ "${VELMORA_SKIP_TSAN:-0}" != 1 ]; then
  stage "ThreadSanitizer build and tests"
  if configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=thread -DVELMORA_THREADED_ONLY=ON \
       -DVELMORA_BUILD_BENCH=OFF && cmake --build build/tsan -j "$jobs" >build/tsan.build.log 2>&1; then
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
      ctest --test-dir build/tsan -L threaded --no-tests=error -j "$jobs" --output-on-failure --timeout 300 >build/tsan.test.log 2>&1 \
      || { tail -n 80 build/tsan.test.log; failed "ThreadSanitizer tests" build/tsan.test.log; }
    tail -n 3 build/tsan.test.log
  else
    tail -n 60 build/tsan.build.log; failed "ThreadSanitizer build" build/tsan.build.log
  fi
  stage_done
fi

# libFuzzer targets with clang.
if [ "${VELMORA_SKIP_FUZZ:-0}" != 1 ]; then
  stage "libFuzzer build and runs"
  # The XML parser is compiled from the distribution's source, so that its branches are fuzzed too;
  # without the source (no package sources reached) the fuzz tree links the installed library.
  pugixml_source=$(tools/pugixml-source.sh build/pugixml-source 2>build/pugixml-source.log) \
    || { echo "pugixml's source not fetched (build/pugixml-source.log): the fuzz build links the installed library"; pugixml_source=""; }
  if configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
       -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_SANITIZE=address,undefined \
       -DVELMORA_PUGIXML_SOURCE="$pugixml_source" \
     && cmake --build build/fuzz -j "$jobs" --target velmora_fuzz_all >build/fuzz.build.log 2>&1; then
    tools/run-fuzzers.sh build/fuzz "${VELMORA_FUZZ_SECONDS:-5}" "$jobs" >build/fuzz.run.log 2>&1 || failed "libFuzzer targets" build/fuzz.run.log
    cat build/fuzz.run.log
  else
    tail -n 60 build/fuzz.build.log; failed "libFuzzer build" build/fuzz.build.log
  fi
  stage_done
fi

# The acceptance suite: the program as ./run.sh builds and starts it, driven through X servers.
if [ "${VELMORA_SKIP_ACCEPTANCE:-0}" != 1 ]; then
  stage "Acceptance suite (build/release under Xvfb)"
  JOBS=$jobs tests/acceptance/run.sh >build/acceptance.log 2>&1 || { tail -n 80 build/acceptance.log; failed "Acceptance suite" build/acceptance.log; }
  tail -n 3 build/acceptance.log
  stage_done
fi

stage "Debug build (AddressSanitizer, UndefinedBehaviorSanitizer)"
if configure build/debug -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=address,undefined \
     && cmake --build build/debug -j "$jobs" >build/debug.build.log 2>&1; then
  stage_done
  stage "Debug tests"
  ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir build/debug -j "$jobs" --output-on-failure --timeout 300 || failed "Debug tests"
else
  tail -n 80 build/debug.build.log
  echo "0 passed, 1 failed"
  failed "Debug build" build/debug.build.log
fi
stage_done
echo "== Stage times"
printf '%s\n' "${times[@]}"
printf '%6d s  in all (%d processors)\n' "$SECONDS" "$jobs"
if [ "$status" != 0 ]; then
  echo "== Failed:"
  printf '%s\n' "${failures[@]}"
fi
exit $status
