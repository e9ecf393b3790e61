#!/usr/bin/env bash
# Installs the Debian packages that torv needs, when any is missing.
#
# Usage: install_packages.sh [demo|all]
#   demo  what building torv and the demo board takes (tools/demo.sh)
#   all   that and everything the tests, the benchmarks, the fuzzing build, the
#         distribution builds and the package checks use (the default)
set -euo pipefail

set_name=${1:-all}
# The program and its tools (a BUILD_TESTING=OFF build).
packages=(cmake g++ make pkg-config libncurses-dev zlib1g-dev nlohmann-json3-dev libcsv-dev)
case "$set_name" in
  demo) ;;
  all)
    # The tests and the benchmarks.
    packages+=(libgtest-dev libgmock-dev libvterm-dev tmux libbenchmark-dev)
    # The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
    packages+=(clang libclang-rt-14-dev)
    # Debian's build flags (dpkg-buildflags) and the package's dependencies
    # (dpkg-shlibdeps, which needs file); lintian checks the package.
    packages+=(dpkg-dev file lintian)
    ;;
  *)
    echo "usage: $0 [demo|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
