#!/usr/bin/python3
"""Writes the stand-in firmware image that the build carries until the repeater's real one is
supplied: exactly 13,597 bytes, the same on every run (a readable header, then SHA-256 output in
counter mode, so that no two blocks are alike and a misplaced block changes the CRC).

    scripts/make-firmware-standin.py device/firmware/repeater_v1_3.bin
"""
import hashlib
import sys

IMAGE_BYTES = 13_597
HEADER = b"TARVEL STAND-IN FIRMWARE v1.3 - NOT A REAL REPEATER IMAGE\x00"
SEED = b"tarvel firmware stand-in v1.3"


def standin_image() -> bytes:
    data = bytearray(HEADER)
    counter = 0
    while len(data) < IMAGE_BYTES:
        data += hashlib.sha256(SEED + counter.to_bytes(4, "big")).digest()
        counter += 1
    return bytes(data[:IMAGE_BYTES])


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "wb") as out:
        out.write(standin_image())
    return 0


if __name__ == "__main__":
    sys.exit(main())
