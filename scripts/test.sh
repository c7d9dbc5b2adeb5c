#!/usr/bin/env bash
# Fresh-machine test command (what CI runs): installs what is needed, then builds and runs every
# test in three stages, each in a build folder of its own:
#   plain  build/       everything, warnings are errors
#   asan   build-asan/  everything under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan   build-tsan/  the threaded parts (platform, stub libraries) under ThreadSanitizer
# Name stages to run only those: scripts/test.sh asan. The first failing stage ends the run.
# BUILD_DIR moves the plain stage's folder; the others sit beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
supp="$root/scripts/sanitizers"
stages=("$@")
((${#stages[@]})) || stages=(plain asan tsan)
for stage in "${stages[@]}"; do
  case $stage in plain | asan | tsan) ;; *) echo "unknown stage '$stage' (plain, asan, tsan)" >&2; exit 2 ;; esac
done

section() { printf '\n======== %s\n' "$*"; }

"$root/scripts/install-deps.sh"

# Sanitizer reports go to files as well as failing the process, so that a report from a child
# process whose exit code a test does not look at still fails the stage.
check_reports() {
  local dir=$1 found=0 report
  for report in "$dir"/*; do
    [[ -e $report ]] || continue
    found=1
    echo "---- sanitizer report ${report##*/}"
    cat "$report"
  done
  if ((found)); then
    echo "FAILED: sanitizer reports in $dir" >&2
    return 1
  fi
}

# build_and_test DIR [CMAKE_ARGS...]: builds DIR and runs its tests.
build_and_test() {
  local dir=$1
  shift
  local start=$SECONDS
  BUILD_DIR=$dir "$root/scripts/build.sh" -DWARNINGS_AS_ERRORS=ON "$@"
  echo "built in $((SECONDS - start)) s"
  start=$SECONDS
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 900)
  echo "tested in $((SECONDS - start)) s"
}

run_stage() {
  local stage=$1 reports
  case $stage in
    plain)
      section "plain build and tests ($build)"
      build_and_test "$build"
      ;;
    asan)
      section "AddressSanitizer + UndefinedBehaviorSanitizer build and tests ($build-asan)"
      reports="$build-asan/sanitizer-reports"
      rm -rf "$reports" && mkdir -p "$reports"
      # NO_AT_BRIDGE: GTK's accessibility bridge keeps its D-Bus connection to the end of the
      # process, which LeakSanitizer reports from every program that opens a window.
      NO_AT_BRIDGE=1 \
      ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:exitcode=86:log_path=$reports/asan" \
      LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
      UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan" \
        build_and_test "$build-asan" -DSANITIZE=address
      check_reports "$reports"
      ;;
    tsan)
      section "ThreadSanitizer build and tests of the threaded parts ($build-tsan)"
      reports="$build-tsan/sanitizer-reports"
      rm -rf "$reports" && mkdir -p "$reports"
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:exitcode=86:suppressions=$supp/tsan.supp:log_path=$reports/tsan" \
        build_and_test "$build-tsan" -DSANITIZE=thread "-DSKIP_DIRS=shared;setup;stub/app"
      check_reports "$reports"
      ;;
  esac
}

total=$SECONDS
for stage in "${stages[@]}"; do
  start=$SECONDS
  run_stage "$stage"
  echo "stage $stage passed in $((SECONDS - start)) s"
done
section "all stages passed (${stages[*]}) in $((SECONDS - total)) s"
