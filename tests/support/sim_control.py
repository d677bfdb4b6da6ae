"""One tarvel-sim for a test script, with its control channel (see docs/simulator.md): started
with "--control 0" and the script's options, its line's path read from its first line of
output and its control port from the second, its standard error kept in WORK/NAME.err.

The station's tests (tests/integration/station) and the USB test machine's host side (tests/vm)
share it; the pytest plugin tarvel.testing has its own, since it ships in python3-tarvel."""

import socket
import subprocess
import threading


class SimControl:
    """A running tarvel-sim: `line` is the path clients open (the pseudo-terminal, or the
    --link given); ask() sends one control command and returns its answer line."""

    def __init__(self, exe, work, name, options=()):
        self.name = name
        self.err = open(work / f"{name}.err", "w")
        self.proc = subprocess.Popen([str(exe), "--control", "0", *options],
                                     stdout=subprocess.PIPE, stderr=self.err, text=True)
        self.line = self.proc.stdout.readline().strip()
        port = self.proc.stdout.readline().strip()
        if not self.line or not port.isdigit():
            self.stop()
            raise RuntimeError(f"{name} did not start; see {self.err.name}")
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=30)
        self.file = self.sock.makefile("rw", newline="\n")
        self.lock = threading.Lock()

    def ask(self, command):
        """One command; its answer line ("ok ...", "error ...")."""
        with self.lock:
            self.file.write(command + "\n")
            self.file.flush()
            return self.file.readline().rstrip("\r\n")

    def ask_list(self, command):
        """A command that answers "ok N", N lines and "end" (requests, fault list): the lines."""
        with self.lock:
            self.file.write(command + "\n")
            self.file.flush()
            first = self.file.readline().rstrip("\r\n")
            if not first.startswith("ok "):
                raise RuntimeError(f"{self.name} answered {command!r} with {first!r}")
            count = int(first.split()[1])
            items = [self.file.readline().rstrip("\r\n") for _ in range(count)]
            self.file.readline()  # "end"
            return items

    def requests(self):
        """The request payloads since the last reset, in hex."""
        return self.ask_list("requests")

    def update_state(self):
        """The 'update' answer as a dict, with 'state' for its first word."""
        words = self.ask("update").split()
        fields = dict(word.split("=", 1) for word in words[2:] if "=" in word)
        fields["state"] = words[1] if len(words) > 1 else ""
        return fields

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if getattr(self, "sock", None) is not None:
            self.file.close()
            self.sock.close()
        self.proc.stdout.close()
        self.err.close()
