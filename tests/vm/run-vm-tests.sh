#!/usr/bin/env bash
# The USB test machine: tarvelctl on the guest's real ftdi_sio driver (QEMU's FTDI adapters),
# each adapter wired to a paced tarvel-sim on this machine. Installs the machine's packages
# (TARVEL_SKIP_DEPS=1 skips that), builds tarvel-sim, tarvelctl and the static tarvelctl in the
# linux build folder, the initramfs in build/vm, boots the guest and runs its checks.
# Logs stay in build/vm: console.log (the guest's console), sim*.log, build.log.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source scripts/step-env.sh

started=$(tarvel_clock_ms)
out=build/vm
mkdir -p "$out"

tarvel_logged "vm: packages" "$out/packages.log" tarvel_install_packages "$PWD" --vm
# A configured build folder is left to ninja, which runs CMake again itself when a CMake file has
# changed; the lock lets a build that others run there (the test command's stages) finish first.
tarvel_logged "vm: build" "$out/build.log" tarvel_build_lock "$PWD" linux \
  bash -c '{ [ -f build/linux/build.ninja ] || cmake --preset linux; } &&
    cmake --build --preset linux --target tarvel-sim tarvelctl tarvelctl-static'
kernel=$(tarvel_logged "vm: initramfs" "$out/initramfs.log" \
  tests/vm/build-initramfs.sh "$out" build/linux/cli/tarvelctl-static \
  device/firmware/repeater_v1_3.bin && tail -n 1 "$out/initramfs.log")
echo "vm: packages, build and initramfs $(tarvel_seconds_since "$started") s; kernel $kernel"

status=0
/usr/bin/python3 tests/vm/vm_host.py --work "$out" --kernel "$kernel" \
  --initramfs "$out/initramfs.cpio.gz" --sim build/linux/sim/tarvel-sim \
  --tarvelctl build/linux/cli/tarvelctl --image device/firmware/repeater_v1_3.bin \
  --station-image device/firmware/repeater_v1_3.bin \
  --guest-files tests/vm/guest || status=$?
echo "vm: $( [ "$status" -eq 0 ] && echo passed || echo FAILED ) in $(tarvel_seconds_since "$started") s"
exit "$status"
