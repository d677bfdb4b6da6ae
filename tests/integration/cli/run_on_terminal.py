#!/usr/bin/env python3
"""Runs a command with its standard streams on a pseudo-terminal of a given width and prints
everything the command wrote there, byte for byte (carriage returns and escape sequences
included), then exits with the command's exit status. With --answer, TEXT and a line end are typed
once the command asks a question ("[y/N] "); without, standard input is the terminal left silent.

    run_on_terminal.py COLUMNS [--answer TEXT] COMMAND [ARG...]
"""
import fcntl
import os
import pty
import struct
import subprocess
import sys
import termios


def main():
    columns = int(sys.argv[1])
    command = sys.argv[2:]
    answer = None
    if command[:1] == ["--answer"]:
        answer, command = command[1], command[2:]
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    # Raw: the terminal driver would turn each "\n" into "\r\n", hiding what the tool wrote.
    attributes = termios.tcgetattr(follower)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(follower, termios.TCSANOW, attributes)
    child = subprocess.Popen(command, stdin=follower, stdout=follower, stderr=follower)
    os.close(follower)
    shown = bytearray()
    while True:
        try:
            chunk = os.read(leader, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            break
        if not chunk:
            break
        shown += chunk
        if answer is not None and b"[y/N] " in shown:
            os.write(leader, answer.encode() + b"\n")
            answer = None
    status = child.wait()
    sys.stdout.buffer.write(bytes(shown))
    sys.stdout.flush()
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
