#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the sample set need, those missing
# only; scripts/test.sh and scripts/chart.sh both start with it. A package that cannot be
# installed ends it with one line naming it.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libtiff-dev libfmt-dev libfreetype-dev libfontconfig-dev fonts-ipafont-gothic libpng-dev
  libcups2-dev cups libssl-dev
  g++-multilib clang libclang-rt-14-dev
)

fail() {
  echo "packages.sh: $*" >&2
  exit 1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
still_missing() {
  local p left=()
  for p in "$@"; do installed "$p" || left+=("$p"); done
  echo "${left[*]}"
}

command -v dpkg-query >/dev/null || fail "this is no Debian system (no dpkg-query): install by hand: ${packages[*]}"
missing=$(still_missing "${packages[@]}")
[ -n "$missing" ] || exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "missing packages ($missing): run as root or install sudo"
  sudo="sudo"
fi
echo "-- installing: $missing"
# shellcheck disable=SC2086 # one word per package
if ! { $sudo apt-get update -qq &&
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing; }; then
  fail "cannot install: $(still_missing $missing) (apt-get's messages are above)"
fi
