#!/usr/bin/env bash
# Installs what the build needs (only when missing), configures, builds and runs every test.
#
#   scripts/test.sh            RelWithDebInfo build, all tests, the 32-bit tree's tests
#   scripts/test.sh --asan     what CI runs: every test under AddressSanitizer + UndefinedBehavior-
#                              Sanitizer in a clang tree that holds the fuzzers too, a short run of
#                              every fuzzer, a GCC tree under ThreadSanitizer (the threaded tests)
#                              and the 32-bit tree
# Options: --no-32 (skip the 32-bit tree), --no-fuzz, --no-tsan, --jobs N.
# FUZZ_SECONDS (default 20) is the time each fuzzer runs; as many run side by side as there are jobs.
# The 32-bit tree builds beside the sanitizer steps at the lowest priority, on the cores they leave.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ccache keys paths relative to the clone, so a fresh clone elsewhere reuses earlier builds.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
# Debug builds would otherwise hash the build folder too, and so never hit from another clone.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The checking trees' precompiled headers (cmake/Precompiled.cmake): compiles that use one are keyed
# on its checksum file, which names no clone, and on what they include.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export CCACHE_PCH_EXTSUM=${CCACHE_PCH_EXTSUM:-1}

mode=release
run32=1
runfuzz=0
runtsan=0
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) mode=asan; runfuzz=1; runtsan=1 ;;
    --tsan) mode=tsan ;;
    --no-32) run32=0 ;;
    --no-fuzz) runfuzz=0 ;;
    --no-tsan) runtsan=0 ;;
    --jobs) jobs=$2; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift
done
fuzz_seconds=${FUZZ_SECONDS:-20}

# CPU seconds (user + system) of this shell and the children it has waited for, into cpu_now.
# It must run in this shell, not in a command substitution, which would report a subshell's.
cpu_now=0
cpu_seconds() {
  local f
  f=$(mktemp)
  times >"$f"
  cpu_now=$(awk '{ for (i = 1; i <= NF; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] } } END { printf "%d", s }' "$f")
  rm -f "$f"
}

# A step banner with the time spent so far, so that a slow step shows in the log; each step's
# minutes (wall clock and CPU) are listed again at the end.
summary=()
step_name=""
step_start=0
step_cpu=0
end_step() {
  [ -n "$step_name" ] || return 0
  local cpu
  cpu_seconds
  cpu=$cpu_now
  summary+=("$(awk -v w=$((SECONDS - step_start)) -v c=$((cpu - step_cpu)) -v n="$step_name" \
    'BEGIN { printf "%6.1f %8.1f  %s", w / 60, c / 60, n }')")
  step_name=""
}
step() {
  end_step
  printf '== %s (%dm%02ds)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
  step_name=$1
  step_start=$SECONDS
  cpu_seconds
  step_cpu=$cpu_now
}
print_summary() {
  end_step
  echo "== minutes per step:"
  echo "   wall clock  CPU (user + system)"
  printf '   %s\n' "${summary[@]}"
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

step "packages"
"$root/scripts/packages.sh"
# libinkmeterw32 and dotscreen32 need a 32-bit libcrypto, from Debian's i386 architecture; without
# it the 32-bit tree cannot be built, and is left out with a line that says so.
if [ "$run32" -eq 1 ] &&
  ! dpkg-query -W -f='${Status}' libssl-dev:i386 2>/dev/null | grep -q "install ok installed"; then
  { $sudo dpkg --add-architecture i386 && $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libssl-dev:i386; } ||
    { echo "-- no 32-bit libcrypto (libssl-dev:i386): the 32-bit tree is left out"; run32=0; }
fi
# The ICC tests' colord profiles are fetched into .testdata/icc by the first configure
# (cmake/IccTestData.cmake); a machine whose package lists are not there yet gets them first.
if [ -z "$(ls -A .testdata/icc 2>/dev/null)" ] && ! apt-get download --print-uris colord-data >/dev/null 2>&1; then
  $sudo apt-get update -qq || true
fi

configure() { # dir, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  grep -A3 "CMake Warning" "$dir.configure.log" || true
}
configure_and_build() { # dir, cmake options...
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

# intercept_tls_get_addr=0: the leak checker's walk of dynamic TLS (the modules tests load by path)
# can take this glibc's TLS blocks for an older layout and crash in its tracer, by chance of where
# the blocks land; without the walk it still scans every thread's stack and static TLS.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

case "$mode" in
  release) build=build; opts=(); label="release" ;;
  # clang: the fuzz harnesses build in the same tree, on the same sanitized libraries.
  asan) build=build-asan; label="AddressSanitizer + UBSan, clang"
    if [ "$runfuzz" -eq 1 ]; then opts=(-DFUZZ=ON); else opts=(-DASAN=ON); fi
    export CC=clang CXX=clang++
    # A tree configured with GCC before cannot change its compiler.
    if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
      rm -rf build-asan
    fi ;;
  tsan) build=build-tsan; opts=(-DTSAN=ON); label="ThreadSanitizer" ;;
esac

# The 32-bit tree, run in the background from the first tree's tests on; its output goes to
# build-32.log. Some kernels (containers without IA-32 emulation) cannot run 32-bit programs at
# all; there the tree builds its libraries only.
tests32=0
if [ "$run32" -eq 1 ]; then
  mkdir -p build-32
  if echo 'int main(void) { return 0; }' | cc -m32 -x c - -o build-32/run32-probe && build-32/run32-probe 2>/dev/null; then
    tests32=1
  fi
fi
tree32() {
  local start=$SECONDS
  if [ "$tests32" -eq 1 ]; then
    CC=cc CXX=c++ configure_and_build build-32 -DBUILD32=ON
    ctest --test-dir build-32 --output-on-failure -j "$jobs"
  else
    echo "-- this kernel cannot run 32-bit programs: the 32-bit libraries are built, their tests are not"
    CC=cc CXX=c++ configure_and_build build-32 -DBUILD32=ON -DTROV_TESTS=OFF
  fi
  cpu_seconds
  awk -v w=$((SECONDS - start)) -v c="$cpu_now" \
    'BEGIN { printf "-- 32-bit tree: %.1f minutes, %.1f CPU minutes (in the background)\n", w / 60, c / 60 }'
}
pid32=""
start_tree32() {
  [ "$run32" -eq 1 ] || return 0
  echo "-- the 32-bit tree builds in the background (build-32.log)"
  # A process group of its own (set -m), so that an early exit can end it whole.
  set -m
  (trap - EXIT; renice -n 19 -p "$BASHPID" >/dev/null; tree32 </dev/null >build-32.log 2>&1) &
  pid32=$!
  set +m
}

# The ThreadSanitizer tree (GCC, as the 32-bit tree: between them GCC's warnings cover every
# library, test and benchmark) and its threaded tests, in the background from the first tree's
# tests on: those tests wait on a few long runs, and the first tree's tests and the fuzzers fill
# the cores they leave. Where the 32-bit tree builds its tests, this tree's test programs hold
# only the files with threaded tests. Its output goes to build-tsan.log.
tsan_tree() {
  local start=$SECONDS threaded_only=OFF
  if [ "$tests32" -eq 1 ]; then threaded_only=ON; fi
  CC=cc CXX=c++ configure_and_build build-tsan -DTSAN=ON -DTROV_TSAN_THREADED_ONLY=$threaded_only
  # The threaded tests: those named *Thread* or *Concurren*, in every program.
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'Thread|Concurren'
  cpu_seconds
  awk -v w=$((SECONDS - start)) -v c="$cpu_now" \
    'BEGIN { printf "-- ThreadSanitizer tree: %.1f minutes, %.1f CPU minutes (in the background)\n", w / 60, c / 60 }'
}
pidtsan=""
start_tsan_tree() {
  [ "$runtsan" -eq 1 ] || return 0
  echo "-- the ThreadSanitizer tree builds and runs its threaded tests in the background (build-tsan.log)"
  set -m
  (trap - EXIT; tsan_tree </dev/null >build-tsan.log 2>&1) &
  pidtsan=$!
  set +m
}
trap 'for p in "$pid32" "$pidtsan"; do [ -z "$p" ] || kill -- "-$p" 2>/dev/null || true; done' EXIT

step "build ($label)"
configure_and_build "$build" "${opts[@]}"
step "tests ($label)"
start_tsan_tree
start_tree32
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# The install rules: the tree installed into a scratch prefix, and a C host program built against
# its chartbridge through pkg-config and run (scripts/host-check/).
install_check() { # build folder, extra C flags...
  local tree=$1 prefix pc
  shift
  prefix=$(mktemp -d)
  if cmake --install "$tree" --prefix "$prefix" >"$tree/install-check.log" 2>&1 &&
    pc=$(dirname "$(find "$prefix" -name chartbridge.pc | head -1)") &&
    # shellcheck disable=SC2046 # pkg-config's flags are words
    "${CC:-cc}" -Wall -Wextra -Werror "$@" scripts/host-check/host_check.c -o "$prefix/host_check" \
      $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs chartbridge) >>"$tree/install-check.log" 2>&1 &&
    LD_LIBRARY_PATH="$pc/.." "$prefix/host_check" "$prefix/bin" "$prefix" >>"$tree/install-check.log" 2>&1; then
    tail -1 "$tree/install-check.log"
    rm -rf "$prefix"
  else
    cat "$tree/install-check.log"
    rm -rf "$prefix"
    return 1
  fi
}
step "install check ($label)"
case "$mode" in
  # The bridge is C++: its UBSan checks need the sanitizer's C++ runtime in the C program too.
  asan) install_check "$build" -fsanitize=address,undefined -fsanitize-link-c++-runtime -lstdc++ ;;
  tsan) install_check "$build" -fsanitize=thread ;;
  *) install_check "$build" ;;
esac

if [ "$runfuzz" -eq 1 ]; then
  step "fuzzers, ${fuzz_seconds} s each, ${jobs} side by side"
  run_fuzzer() { # build folder, seconds, harness path
    local name
    name=$(basename "$3")
    local corpus="$1/corpus/$name"
    mkdir -p "$corpus"
    # Harness fuzz_X may come with a seed writer seeds_X that fills its corpus folder.
    : >"$1/$name.log"
    if [ -x "$1/fuzz/seeds_${name#fuzz_}" ]; then
      "$1/fuzz/seeds_${name#fuzz_}" "$corpus" >>"$1/$name.log" 2>&1 ||
        { echo "-- $name: its seed writer failed"; touch "$1/$name.failed"; return 1; }
    fi
    "$3" -max_total_time="$2" -print_final_stats=1 -artifact_prefix="$1/$name-" "$corpus" >>"$1/$name.log" 2>&1 ||
      { echo "-- $name failed"; touch "$1/$name.failed"; return 1; }
    echo "-- $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$1/$name.log" | grep -o '[0-9]*$') inputs"
  }
  export -f run_fuzzer
  rm -f "$build"/fuzz_*.failed
  fuzzers=()
  for fuzzer in "$build"/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
  done
  [ ${#fuzzers[@]} -gt 0 ] || { echo "no fuzzers in $build/fuzz" >&2; exit 1; }
  if ! printf '%s\n' "${fuzzers[@]}" | xargs -P "$jobs" -I{} bash -c 'run_fuzzer "$@"' _ "$build" "$fuzz_seconds" {}; then
    for failed in "$build"/fuzz_*.failed; do
      echo "== ${failed%.failed}.log"
      tail -50 "${failed%.failed}.log"
    done
    exit 1
  fi
fi

if [ "$runtsan" -eq 1 ]; then
  step "ThreadSanitizer tree (waiting for its background build and threaded tests)"
  status=0
  wait "$pidtsan" || status=$?
  pidtsan=""
  grep -v '^\[[0-9]*/[0-9]*\] ' build-tsan.log | grep -v '^ *Start \|Test *#.*Passed' || true
  [ "$status" -eq 0 ] || { tail -80 build-tsan.log; exit 1; }
  # Every threaded test the first tree holds ran here: none was left out with the files that do
  # not hold threaded tests.
  threaded_tests() { ctest --test-dir "$1" -N -R 'Thread|Concurren' | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' | sort; }
  if [ "$build" != build-tsan ] && ! diff <(threaded_tests "$build") <(threaded_tests build-tsan) >build-tsan.missing; then
    echo "threaded tests of $build that the ThreadSanitizer tree does not hold (< ) or holds apart (> ):"
    cat build-tsan.missing
    exit 1
  fi
fi

if [ "$run32" -eq 1 ]; then
  step "32-bit tree (waiting for its background build)"
  if [ -z "$pid32" ]; then start_tree32; fi
  status=0
  wait "$pid32" || status=$?
  pid32=""
  grep -v '^\[[0-9]*/[0-9]*\] ' build-32.log || true
  [ "$status" -eq 0 ] || { tail -80 build-32.log; exit 1; }
fi

print_summary
step "all tests passed"
