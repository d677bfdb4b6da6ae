#!/usr/bin/python3
"""The host side of the USB test machine.

Starts one paced tarvel-sim per adapter (each on a pseudo-terminal), boots QEMU with a real xHCI
controller whose usb-serial adapters (QEMU's FTDI) are wired to those simulators, and serves the
guest's checks: the guest prints "CHECK PASS|FAIL ..." lines on its console (ttyS0, kept in
console.log) and asks the host to act with "HOST ..." lines, answered with one line on its ttyS1.

Host actions:
  reset N                 simulator N back to its power-on state
  version N X.Y           simulator N runs version X.Y (a unit already on the station's version)
  image-version N X.Y     simulator N learns that the station's image carries version X.Y:
                          once an update of that image has ended it runs X.Y (the simulator's
                          own image-version command; a reset forgets it)
  plug N / unplug N       QMP device_add / device_del of adapter N
  unplug N BLOCKS         the same, once simulator N has received BLOCKS blocks of an update
  same-as-pty N ARGS...   run tarvelctl ARGS on the host against a reference simulator on a
                          pseudo-terminal and compare what both simulators received, byte for byte
  image N complete|incomplete
                          whether simulator N holds the whole image (compared with the file)
"""

import argparse
import json
import queue
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from sim_control import SimControl  # noqa: E402


class Sim(SimControl):
    """One tarvel-sim on a pseudo-terminal (`pty`), logging its line, with its control channel."""

    def __init__(self, exe, work, name, extra):
        super().__init__(exe, work, name, ["--log", str(work / f"{name}.log"), *extra])
        self.pty = self.line


class Qmp:
    def __init__(self, path, deadline):
        while True:
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(str(path))
                break
            except OSError:
                self.sock.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.file = self.sock.makefile("rw", newline="\n")
        self.lock = threading.Lock()
        self.file.readline()  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        with self.lock:
            self.file.write(json.dumps({"execute": name, "arguments": arguments}) + "\n")
            self.file.flush()
            while True:
                message = json.loads(self.file.readline())
                if "return" in message:
                    return message["return"]
                if "error" in message:
                    raise RuntimeError(f"QMP {name}: {message['error'].get('desc')}")


class Machine:
    def __init__(self, args):
        self.args = args
        self.work = Path(args.work)
        self.serials = [f"TARVEL{i + 1:02d}" for i in range(args.adapters)]
        self.image = Path(args.image).read_bytes()
        self.results = []  # (passed, text)
        self.print_lock = threading.Lock()
        self.reply_lock = threading.Lock()
        self.sims = []
        self.reference = None
        self.qemu = None
        self.lines = queue.Queue()
        self.console_tail = []

    # --- results -------------------------------------------------------------------------------
    def result(self, passed, text):
        with self.print_lock:
            self.results.append((passed, text))
            print(f"{'PASS' if passed else 'FAIL'} {text}", flush=True)

    def note(self, text):
        with self.print_lock:
            print(f"     {text}", flush=True)

    # --- set-up --------------------------------------------------------------------------------
    def start(self):
        for i in range(self.args.adapters):
            self.sims.append(Sim(self.args.sim, self.work, f"sim{i}", ["--pace"]))
        self.reference = Sim(self.args.sim, self.work, "reference", [])
        for name in ("qmp.sock", "answers.sock"):
            (self.work / name).unlink(missing_ok=True)
        command = [
            "qemu-system-x86_64", "-nodefaults", "-display", "none", "-no-reboot",
            "-machine", "pc", "-accel", "tcg", "-m", "512", "-smp", "2",
            "-kernel", self.args.kernel, "-initrd", self.args.initramfs,
            "-append", "console=ttyS0 panic=-1 quiet tarvel.serials=" + ",".join(self.serials),
            "-serial", "stdio",
            "-chardev", f"socket,id=answers,path={self.work / 'answers.sock'},server=on,wait=off",
            "-serial", "chardev:answers",
            "-qmp", f"unix:{self.work / 'qmp.sock'},server=on,wait=off",
            "-device", "qemu-xhci,id=usbctl,p2=8,p3=8",
        ]
        for i, sim in enumerate(self.sims):
            command += ["-chardev", f"serial,id=ser{i},path={sim.pty}"]
        command += ["-device", self.adapter_device(0)]
        self.console = open(self.work / "console.log", "wb")
        self.qemu = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        threading.Thread(target=self.read_console, daemon=True).start()
        deadline = time.monotonic() + 30
        self.qmp = Qmp(self.work / "qmp.sock", deadline)
        self.answers = socket.socket(socket.AF_UNIX)
        self.answers.connect(str(self.work / "answers.sock"))

    def adapter_device(self, i):
        return f"usb-serial,id=usbser{i},chardev=ser{i},bus=usbctl.0,serial={self.serials[i]}"

    def read_console(self):
        for raw in self.qemu.stdout:
            self.console.write(raw)
            self.console.flush()
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def stop(self):
        if self.qemu and self.qemu.poll() is None:
            self.qemu.kill()
            self.qemu.wait()
        for sim in self.sims + ([self.reference] if self.reference else []):
            sim.stop()

    # --- the guest's requests ------------------------------------------------------------------
    def answer(self, ok, text=""):
        with self.reply_lock:
            self.answers.sendall(f"{'ok' if ok else 'fail'} {text}\n".encode())

    def serve(self, words):
        action, n = words[0], int(words[1]) if len(words) > 1 else 0
        if action == "reset":
            self.answer(self.sims[n].ask("reset").startswith("ok"))
        elif action == "version":
            self.answer(self.sims[n].ask(f"version {words[2]}") == f"ok {words[2]}")
        elif action == "image-version":
            answer = self.sims[n].ask(f"image-version {self.args.station_image} {words[2]}")
            self.answer(answer.startswith("ok"), answer)
        elif action == "plug":
            self.qmp.command("device_add", **self.device_arguments(n))
            self.answer(True)
        elif action == "unplug":
            blocks = int(words[2]) if len(words) > 2 else 0
            threading.Thread(target=self.unplug, args=(n, blocks), daemon=True).start()
        elif action == "same-as-pty":
            self.answer(self.same_as_pty(n, words[2:]))
        elif action == "image":
            self.answer(self.check_image(n, words[2] == "complete"))
        else:
            self.answer(False, f"unknown action {action}")

    def device_arguments(self, n):
        return {"driver": "usb-serial", "id": f"usbser{n}", "chardev": f"ser{n}",
                "bus": "usbctl.0", "serial": self.serials[n]}

    def unplug(self, n, blocks):
        deadline = time.monotonic() + 60
        got = 0
        while blocks and time.monotonic() < deadline:
            got = int(self.sims[n].update_state().get("blocks", 0))
            if got >= blocks:
                break
            time.sleep(0.005)
        self.qmp.command("device_del", id=f"usbser{n}")
        self.note(f"adapter {n} ({self.serials[n]}) unplugged after {got} blocks")
        self.answer(True, f"blocks={got}")

    def same_as_pty(self, n, tool_args):
        args = [str(self.args.guest_files / arg[1:]) if arg == "/line.json" else arg
                for arg in tool_args]
        self.reference.ask("reset")
        run = subprocess.run([self.args.tarvelctl, "-p", self.reference.pty] + args,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        what = f"host: '{' '.join(tool_args)}' sent byte for byte as on a pseudo-terminal"
        differences = []
        if run.returncode != 0:
            differences.append(f"the host run failed ({run.returncode}): {run.stderr.strip()}")
        for question in ("requests",):
            if self.sims[n].ask_list(question) != self.reference.ask_list(question):
                differences.append("the requests differ")
        for question in ("config", "update"):
            guest, host = self.sims[n].ask(question), self.reference.ask(question)
            if guest != host:
                differences.append(f"'{question}': {guest} (guest) vs {host} (host)")
        if "update" in tool_args and not self.holds_image(n):
            differences.append("the simulator does not hold the image")
        self.result(not differences, what + ("" if not differences else ": " + "; ".join(differences)))
        return not differences

    def holds_image(self, n):
        with tempfile.NamedTemporaryFile(dir=self.work, suffix=".bin") as saved:
            answer = self.sims[n].ask(f"save-image {saved.name}")
            return answer.startswith("ok") and Path(saved.name).read_bytes() == self.image

    def check_image(self, n, complete):
        state = self.sims[n].update_state()
        holds = state["state"] == "complete" and self.holds_image(n)
        passed = holds == complete
        self.result(passed, f"host: simulator {n} ({self.serials[n]}) "
                            f"{'holds' if holds else 'does not hold'} the whole image "
                            f"(state {state['state']}, {state.get('blocks', 0)} blocks, "
                            f"{state.get('repeated_blocks', 0)} of them sent again)")
        return passed

    # --- the run -------------------------------------------------------------------------------
    def run(self):
        started = time.monotonic()
        boot_deadline = started + self.args.boot_timeout
        deadline = started + self.args.timeout
        up = complete = False
        while True:
            limit = boot_deadline if not up else deadline
            try:
                line = self.lines.get(timeout=max(0.0, limit - time.monotonic()))
            except queue.Empty:
                self.result(False, "the guest did not come up" if not up
                            else f"the guest did not finish within {self.args.timeout} s")
                break
            if line is None:
                if not complete:
                    self.result(False, "QEMU ended before the guest's checks were complete")
                break
            self.console_tail = (self.console_tail + [line])[-40:]
            if line == "GUEST UP":
                up = True
                self.note(f"guest up after {time.monotonic() - started:.1f} s")
            elif line.startswith("CHECK PASS ") or line.startswith("CHECK FAIL "):
                self.result(line.startswith("CHECK PASS "), "guest: " + line[11:])
            elif line.startswith("INFO "):
                self.note(line[5:])
            elif line.startswith("HOST "):
                try:
                    self.serve(line[5:].split())
                except Exception as error:  # the guest waits for an answer whatever happened
                    self.result(False, f"host: '{line[5:]}': {error}")
                    self.answer(False, str(error))
            elif line == "GUEST CHECKS COMPLETE":
                complete = True
        failed = [text for passed, text in self.results if not passed]
        if not up or not complete:
            print(f"The last lines of {self.work / 'console.log'}:", file=sys.stderr)
            for line in self.console_tail[-25:] or ["(nothing)"]:
                print(f"  | {line}", file=sys.stderr)
        print(f"vm: {len(self.results) - len(failed)} checks passed, {len(failed)} failed; "
              f"guest console log: {self.work / 'console.log'}")
        return 0 if up and complete and not failed and self.results else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True, help="folder for logs and sockets")
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--initramfs", required=True)
    parser.add_argument("--sim", required=True, help="tarvel-sim")
    parser.add_argument("--tarvelctl", required=True, help="the host's tarvelctl, for references")
    parser.add_argument("--image", required=True, help="the image tarvelctl carries")
    parser.add_argument("--station-image", required=True,
                        help="the image the guest's station writes (its manifest says 1.4)")
    parser.add_argument("--guest-files", required=True, type=Path,
                        help="the folder of the files the guest holds at its root")
    parser.add_argument("--adapters", type=int, default=4)
    parser.add_argument("--boot-timeout", type=float, default=120)
    parser.add_argument("--timeout", type=float, default=300)
    args = parser.parse_args()
    machine = Machine(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        try:
            machine.start()
        except (OSError, RuntimeError) as error:
            print(f"vm: the machine did not start: {error}", file=sys.stderr)
            time.sleep(1)  # what QEMU said on its way out
            console = Path(args.work) / "console.log"
            for line in console.read_text(errors="replace").splitlines()[-25:]:
                print(f"  | {line}", file=sys.stderr)
            return 1
        return machine.run()
    finally:
        machine.stop()


if __name__ == "__main__":
    sys.exit(main())
