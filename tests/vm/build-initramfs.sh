#!/usr/bin/env bash
# Builds the USB test machine's initramfs from this machine's Debian packages (busybox-static,
# linux-image-amd64) and a statically linked tarvelctl:
#   build-initramfs.sh OUT_DIR TARVELCTL_STATIC IMAGE
# The station's check gets IMAGE, its manifest (version 1.4) and its profile in /station.
# Writes OUT_DIR/initramfs.cpio.gz and prints the kernel image that matches its modules.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$1
tarvelctl=$2
station_image=$3

# The newest installed kernel whose modules are present; Debian's own, not the cloud flavour
# (it has no USB host controllers).
kernel=
while read -r image; do
  version=${image#/boot/vmlinuz-}
  [ -d "/lib/modules/$version" ] && [[ $version != *cloud* ]] && kernel=$image
done < <(printf '%s\n' /boot/vmlinuz-*-amd64 | sort -V)
if [ -z "$kernel" ]; then
  echo "build-initramfs: no /boot/vmlinuz-*-amd64 with modules (install linux-image-amd64)" >&2
  exit 1
fi
version=${kernel#/boot/vmlinuz-}

root="$out/initramfs"
rm -rf "$root"
mkdir -p "$root"/{bin,dev,proc,sys,tmp,etc,lib/modules,lib/mdev}
cp /bin/busybox "$root/bin/busybox"
ln -s busybox "$root/bin/sh"  # for the scripts' #! line, before busybox installs the rest
for module in usb-common usbcore xhci-hcd xhci-pci usbserial ftdi_sio; do
  found=$(find "/lib/modules/$version/kernel/drivers/usb" -name "$module.ko" -print -quit)
  if [ -z "$found" ]; then
    echo "build-initramfs: module $module.ko not found for $version" >&2
    exit 1
  fi
  cp "$found" "$root/lib/modules/"
done
strip -o "$root/bin/tarvelctl" "$tarvelctl"
install -m 755 "$here/guest/init" "$root/init"
install -m 755 "$here/guest/checks.sh" "$root/checks.sh"
install -m 755 "$here/guest/serial-by-id" "$root/lib/mdev/serial-by-id"
install -m 644 "$here/guest/mdev.conf" "$root/etc/mdev.conf"
install -m 644 "$here/guest/line.json" "$root/line.json"
mkdir -p "$root/station"
install -m 644 "$here/guest/station.json" "$root/station/station.json"
install -m 644 "$station_image" "$root/station/image.bin"
printf '{"image": "image.bin", "version": "1.4", "size": %d, "sha256": "%s"}\n' \
  "$(stat -c %s "$station_image")" "$(sha256sum "$station_image" | cut -d ' ' -f 1)" >"$root/station/image.manifest.json"

(cd "$root" && find . -print0 | sort -z | cpio --null -o -H newc --quiet) | gzip -1 >"$out/initramfs.cpio.gz"
echo "$kernel"
