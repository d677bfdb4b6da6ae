#!/usr/bin/python3
"""A scripted far end for serial-link tests, on a pseudo-terminal it creates.

Writes the slave's path to --path-file, then answers request frames on the master side:
  0x01         -> 0x81 0x01 0x03 (a firmware version reply)
  0x02         -> 0x82 0xAB 0xCD, in lower-case hexadecimal
  0x03         -> nothing (a silent repeater); such requests are counted
  0x7E data... -> 0xFE data... (an echo, for replies of any size)
  0x7C d       -> 0xFC, sent d * 10 ms later (a reply that misses its window)
  0x7D         -> nothing: the peer closes its pseudo-terminal and ends (a vanished device)
  0x7F         -> 0xFF, then the counts of silent requests and of all accepted frames (one byte each)
Any other command gets no reply. Ends on SIGTERM or when --seconds have passed.
"""
import argparse
import os
import select
import signal
import sys
import termios
import time
import tty

STX, ETX, ADDRESS = 0x02, 0x03, 0x10


def encode(payload, lower=False):
    total = (ADDRESS + sum(payload)) & 0xFF
    text = ("%02X" % ADDRESS) + "".join("%02X" % b for b in payload) + ("%02X" % total)
    if lower:
        text = text.lower()
    return bytes([STX]) + text.encode("ascii") + bytes([ETX])


def decode(text):
    if len(text) % 2 or len(text) < 4:
        return None
    try:
        data = bytes.fromhex(text.decode("ascii"))
    except ValueError:
        return None
    if data[0] != ADDRESS or (sum(data[:-1]) & 0xFF) != data[-1]:
        return None
    return data[1:-1]


class Peer:
    def __init__(self):
        self.silent = 0
        self.accepted = 0
        self.delayed = []  # (due time, frame)
        self.hang_up = False

    def answer(self, payload):
        self.accepted += 1
        if not payload:
            return None
        command = payload[0]
        if command == 0x7C and len(payload) == 2:
            self.delayed.append((time.monotonic() + payload[1] / 100.0, encode(bytes([0xFC]))))
            return None
        if command == 0x7D:
            self.hang_up = True
            return None
        if command == 0x01:
            return encode(bytes([0x81, 0x01, 0x03]))
        if command == 0x02:
            return encode(bytes([0x82, 0xAB, 0xCD]), lower=True)
        if command == 0x03:
            self.silent += 1
            return None
        if command == 0x7E:
            return encode(bytes([0xFE]) + payload[1:])
        if command == 0x7F:
            return encode(bytes([0xFF, self.silent & 0xFF, self.accepted & 0xFF]))
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--path-file", required=True)
    parser.add_argument("--seconds", type=float, default=300.0)
    args = parser.parse_args()

    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    # The slave stays open here: without any holder, the master would report a hang-up at once,
    # every time, between the clients' opens.
    path = os.ttyname(slave)
    with open(args.path_file + ".tmp", "w") as f:
        f.write(path + "\n")
    os.rename(args.path_file + ".tmp", args.path_file)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    peer = Peer()
    text = None
    deadline = time.monotonic() + args.seconds
    while time.monotonic() < deadline and not peer.hang_up:
        now = time.monotonic()
        for due, frame in [d for d in peer.delayed if d[0] <= now]:
            os.write(master, frame)
        peer.delayed = [d for d in peer.delayed if d[0] > now]
        timeout = min([d[0] - now for d in peer.delayed] + [0.5])
        ready, _, _ = select.select([master], [], [], max(timeout, 0))
        if not ready:
            continue
        try:
            chunk = os.read(master, 4096)
        except OSError:
            time.sleep(0.05)
            continue
        for byte in chunk:
            if byte == STX:
                text = bytearray()
            elif text is None:
                continue
            elif byte == ETX:
                payload = decode(bytes(text))
                text = None
                if payload is not None:
                    reply = peer.answer(payload)
                    if reply:
                        os.write(master, reply)
            else:
                text.append(byte)
    os.close(master)
    os.close(slave)


if __name__ == "__main__":
    main()
