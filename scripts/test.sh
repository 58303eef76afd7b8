#!/usr/bin/env bash
# Installs what the build needs (only when missing), configures, builds and runs every test.
#
#   scripts/test.sh            RelWithDebInfo build, all tests, the 32-bit tree's tests
#   scripts/test.sh --asan     the same under AddressSanitizer + UndefinedBehaviorSanitizer,
#                              then the ThreadSanitizer run of the threaded tests and a short
#                              run of every fuzzer (what CI runs)
# Options: --no-32 (skip the 32-bit tree), --no-fuzz, --no-tsan, --jobs N.
# FUZZ_SECONDS (default 20) is the time each fuzzer runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# ccache keys paths relative to the clone, so a fresh clone elsewhere reuses earlier builds.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
# Debug builds would otherwise hash the build folder too, and so never hit from another clone.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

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

# A step banner with the time spent so far, so that a slow step shows in the log.
step() { printf '== %s (%dm%02ds)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

# Debian packages the build, the tests and the sample set need.
packages=(
  cmake ninja-build g++ pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtiff-dev libfmt-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  libcups2-dev cups libssl-dev
  g++-multilib clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  step "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The ICC tests read Debian's colord profiles from .testdata/icc (git-ignored). The packages are
# downloaded and unpacked, never installed (colord-tests would bring the colour daemon).
icc_data="$root/.testdata/icc"
if [ -z "$(ls -A "$icc_data" 2>/dev/null)" ]; then
  step "fetching the colord profiles into .testdata/icc"
  icc_tmp=$(mktemp -d)
  ( cd "$icc_tmp" && { apt-get download colord-data colord-tests >/dev/null 2>&1 ||
      { sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"; $sudo apt-get update -qq && apt-get download colord-data colord-tests; }; } &&
    for deb in ./*.deb; do dpkg-deb -x "$deb" x; done ) &&
    mkdir -p "$icc_data" && find "$icc_tmp/x" -name '*.icc' -exec cp {} "$icc_data/" \;
  rm -rf "$icc_tmp"
fi

configure_and_build() { # dir, cmake options...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

case "$mode" in
  release) build=build; opts=() ;;
  asan) build=build-asan; opts=(-DASAN=ON) ;;
  tsan) build=build-tsan; opts=(-DTSAN=ON) ;;
esac

step "build ($mode)"
configure_and_build "$build" "${opts[@]}"
step "tests ($mode)"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# Test programs that hold threaded code; their tests named *Thread* or *Concurren* run under TSan.
tsan_targets=(common_tests pipeline_tests inkmeter_tests resfile_tests chartgen_tests)
if [ "$runtsan" -eq 1 ]; then
  step "threaded tests under ThreadSanitizer"
  cmake -S . -B build-tsan -G Ninja -DTSAN=ON -DTROV_BENCH=OFF >build-tsan.configure.log 2>&1 ||
    { cat build-tsan.configure.log; exit 1; }
  cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R 'Thread|Concurren'
fi

if [ "$run32" -eq 1 ]; then
  step "32-bit tree"
  # libinkmeterw32 needs a 32-bit libcrypto, from Debian's i386 architecture; without it the tree
  # builds without that library.
  if ! dpkg-query -W -f='${Status}' libssl-dev:i386 2>/dev/null | grep -q "install ok installed"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    { $sudo dpkg --add-architecture i386 && $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libssl-dev:i386; } ||
      echo "-- no 32-bit libcrypto: libinkmeterw32 is not built"
  fi
  # Some kernels (containers without IA-32 emulation) cannot run 32-bit programs at all; there
  # the tree builds its libraries only.
  mkdir -p build-32
  probe=build-32/run32-probe
  echo 'int main(void) { return 0; }' | cc -m32 -x c - -o "$probe"
  if "$probe" 2>/dev/null; then
    configure_and_build build-32 -DBUILD32=ON
    ctest --test-dir build-32 --output-on-failure -j "$jobs"
  else
    echo "-- this kernel cannot run 32-bit programs: the 32-bit libraries are built, their tests are not"
    configure_and_build build-32 -DBUILD32=ON -DTROV_TESTS=OFF
  fi
fi

if [ "$runfuzz" -eq 1 ] && command -v clang++ >/dev/null; then
  step "fuzzers, ${fuzz_seconds} s each"
  CC=clang CXX=clang++ configure_and_build build-fuzz -DFUZZ=ON -DTROV_BENCH=OFF -DTROV_TESTS=OFF
  for fuzzer in build-fuzz/fuzz/fuzz_*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus="build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    # Harness fuzz_X may come with a seed writer seeds_X that fills its corpus folder.
    [ -x "build-fuzz/fuzz/seeds_${name#fuzz_}" ] && "build-fuzz/fuzz/seeds_${name#fuzz_}" "$corpus"
    echo "-- $name"
    "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 -artifact_prefix="build-fuzz/$name-" "$corpus" >"build-fuzz/$name.log" 2>&1 ||
      { tail -50 "build-fuzz/$name.log"; exit 1; }
  done
fi

step "all tests passed"
