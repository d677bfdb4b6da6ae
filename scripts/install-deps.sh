#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the demo and the packaging use.
# Safe to run again: when every package is installed already it does nothing (no apt-get update,
# which alone takes seconds), and apt-get install leaves packages that are there alone.
#   install-deps.sh        the packages of the builds, the tests and the demo
#   install-deps.sh --vm   the USB test machine's packages (large: QEMU and a kernel), only those
set -euo pipefail

packages=(
  # native build and unit tests
  g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  nlohmann-json3-dev
  # image checks: SHA-256, BLAKE2b and Ed25519 for minisign signatures; minisign signs in tests
  libsodium-dev minisign
  # tarvelctl exporter: HTTP (cpp-httplib, with OpenSSL for TLS), its web configuration (YAML),
  # bcrypt (libxcrypt's crypt_r), gzip (zlib); Prometheus and promtool for its stage and the
  # alerting rules
  libcpp-httplib-dev libssl-dev libyaml-cpp-dev libcrypt-dev zlib1g-dev prometheus
  # the Prometheus stage reads the guide's scrape configuration
  python3-yaml
  # sanitizers and the fuzz target
  clang libclang-rt-14-dev
  # formatting and static checks
  clang-format
  # the Windows cross build and running it
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64
  # wine's own fonts: Marlett holds the glyphs of the caption buttons
  fonts-wine
  # GUI tests and screenshots: a virtual display, screenshots, window tools
  xvfb xauth x11-utils imagemagick
  # a Hangul font, so that the Korean menu item and texts show as letters under wine
  fonts-nanum
  # independent references and peers used by tests
  python3 python3-can python3-crcmod python3-serial socat
  # the Python module (pybind11 for the system's Python), its tests and its stub check
  pybind11-dev python3-pybind11 python3-dev python3-pytest mypy
  # scripts: process tools, packaging checks
  procps psmisc file zip unzip
  # the Debian package: its dependencies, its check, the completion it installs
  dpkg-dev lintian bash-completion
  # the manual pages checked as man renders them
  mandoc
  # the Windows installer (makensis, with its 64-bit stubs)
  nsis
  # the web page: the WebAssembly build and its tests in headless chromium (npm brings
  # playwright-core; see web/package.json)
  emscripten chromium nodejs
)

# The USB test machine (tests/vm): QEMU, the kernel whose USB modules the guest loads, the
# busybox the guest runs on, and cpio for its initramfs.
# Their recommendations (firmware, graphics and network boot parts) are not needed.
vm_packages=(qemu-system-x86 linux-image-amd64 busybox-static cpio)
install_options=(-y)
need_npm=1
if [ "${1:-}" = --vm ]; then
  packages=("${vm_packages[@]}")
  install_options+=(--no-install-recommends)
  need_npm=0
fi

installed=$(dpkg-query -W -f='${db:Status-Status}\n' "${packages[@]}" 2>/dev/null | grep -cx installed || true)
if [ "$installed" -eq "${#packages[@]}" ] && { [ "$need_npm" = 0 ] || command -v npm >/dev/null; }; then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi

export DEBIAN_FRONTEND=noninteractive
# Wait for another apt (an unattended upgrade on a fresh machine) instead of failing at once.
lock_wait=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${lock_wait[@]}" update
$sudo apt-get "${lock_wait[@]}" install "${install_options[@]}" "${packages[@]}"
# Debian's nodejs comes without npm; a Node.js from elsewhere (NodeSource) carries its own.
if [ "$need_npm" = 1 ] && ! command -v npm >/dev/null; then
  $sudo apt-get "${lock_wait[@]}" install -y npm
fi
