#!/usr/bin/env bash
# The main job in one command: installs what is missing (scripts/packages.sh), builds the release
# tree `build` where it is missing or stale, writes the sample printer's set into a folder of its
# own with the built modules beside it, prints the README's chart there with chartgen, draws the
# picture of the ".prn" (prnpicture) and prints the paths of both.
#
#   scripts/chart.sh [--out DIR] [--jobs N] [chartgen options]
#
# chartgen's options come as /X value pairs (/R may stand alone); each one given replaces the
# default of that option: /S chartgen.ini /M 1 /N Rough /W 44 /L 0 /I 10 /O chart.prn. Files the
# options name are found in the sample set's folder (default out/sample-set), where chartgen runs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# As scripts/test.sh: ccache keys paths relative to the clone.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

fail() {
  echo "chart.sh: $*" >&2
  exit 1
}

# chartgen's options (its option table); the text options take a value that begins with '/' too,
# as long as it names no option (an absolute path).
chartgen_options=(/S /M /N /W /L /I /F /O /C /R /RL /PB /AQ /CS /NJL)
text_options=" /S /N /O /C "
is_option() {
  local o
  for o in "${chartgen_options[@]}"; do
    if [ "$o" = "${1^^}" ]; then return 0; fi
  done
  return 1
}

# The README's main job, option by option, in chartgen's order.
names=(/S /M /N /W /L /I /O)
values=(chartgen.ini 1 Rough 44 0 10 chart.prn)
given=() # "1" where the option comes with a value
for _ in "${names[@]}"; do given+=(1); done
set_option() { # name, value, has-value
  local i
  for i in "${!names[@]}"; do
    if [ "${names[$i]}" = "$1" ]; then
      values[i]=$2
      given[i]=$3
      return
    fi
  done
  names+=("$1")
  values+=("$2")
  given+=("$3")
}

out=out/sample-set
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --out) [ $# -ge 2 ] || fail "--out needs a folder"; out=$2; shift 2; continue ;;
    --jobs) [ $# -ge 2 ] || fail "--jobs needs a number"; jobs=$2; shift 2; continue ;;
  esac
  option=${1^^}
  is_option "$option" || fail "chartgen has no option $1 (its options: ${chartgen_options[*]})"
  shift
  if [ $# -gt 0 ] && { [ "${1:0:1}" != / ] || { [[ $text_options == *" $option "* ]] && ! is_option "$1"; }; }; then
    set_option "$option" "$1" 1
    shift
  elif [ "$option" = /R ]; then
    set_option "$option" "" 0
  else
    fail "chartgen's option $option needs a value"
  fi
done
args=()
for i in "${!names[@]}"; do
  args+=("${names[$i]}")
  if [ "${given[$i]}" = 1 ]; then args+=("${values[$i]}"); fi
  if [ "${names[$i]}" = /O ]; then prn_name=${values[$i]}; fi
done
# chartgen takes an output name without ".prn" for a shared-memory section a host has made.
[[ ${prn_name,,} == *.prn ]] || fail "the output (/O $prn_name) must be a file ending in .prn"

mkdir -p "$out" 2>/dev/null && [ -d "$out" ] && [ -w "$out" ] && touch "$out/.chart-write-check" 2>/dev/null ||
  fail "cannot write the output folder $out"
rm -f "$out/.chart-write-check"
out=$(cd "$out" && pwd)

"$root/scripts/packages.sh"

# Ninja rebuilds only what changed, so building an up-to-date tree costs a second.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja >build.configure.log 2>&1 || { cat build.configure.log; fail "cmake could not configure build"; }
fi
# What the job needs is a part of what `cmake --install build` installs: building all of that (not
# the tests and benchmarks) lets the tree be installed afterwards.
cmake --build build -j "$jobs" --target installable || fail "the build failed"

build/samples/mksamples "$out" >"$out/mksamples.log" 2>&1 || { cat "$out/mksamples.log"; fail "mksamples could not write the sample set into $out"; }
# The set's settings name the modules as a Windows installation does ("bandpipe64.dll", ...):
# each is found as the ".so" beside the set.
for m in pipeline/bandpipe64 halftone/api/dotscreen64 microweave/passweave64 inkmeter/libinkmeter; do
  ln -sf "$root/build/$m.so" "$out/" || fail "cannot link the modules into $out"
done

(cd "$out" && "$root/build/chartgen/chartgen" "${args[@]}") || fail "chartgen failed (exit $?): chartgen ${args[*]}"
case "$prn_name" in
  /*) prn=$prn_name ;;
  *) prn=$out/$prn_name ;;
esac
[ -f "$prn" ] || fail "chartgen wrote no $prn"
echo "chart:   $prn"
picture=$(build/samples/picture/prnpicture "$prn") || fail "no picture of $prn"
echo "picture: $picture"
