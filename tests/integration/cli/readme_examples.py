#!/usr/bin/env python3
"""Runs the console examples of the README and the guides against tarvel-sim, comparing output.

A checked example is a ```console block right after a line "<!-- checked against tarvel-sim -->".
Lines starting with "$ " are commands (run by bash, one session per block, standard error merged
into standard output); the lines after each are what it prints. In those, "..." alone stands
for any number of lines and "..." inside a line for any text. Before a block, lines
"<!-- sim ttyUSBn: COMMAND -->" send a control command to that simulator.

Three simulators play /dev/ttyUSB0, /dev/ttyUSB1 and /dev/ttyUSB2: the commands reach them
through links in a scratch folder, and their output names them as the documents do.

    readme_examples.py TARVELCTL TARVEL_SIM DOCUMENT...
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile

MARK = "<!-- checked against tarvel-sim -->"
SIM_COMMAND = re.compile(r"<!-- sim (ttyUSB\d): (.*) -->")
DEVICES = ["ttyUSB0", "ttyUSB1", "ttyUSB2"]


class Sim:
    def __init__(self, program, link):
        self.process = subprocess.Popen([program, "--control", "0", "--link", link],
                                        stdout=subprocess.PIPE, text=True)
        self.pty = self.process.stdout.readline().strip()
        port = int(self.process.stdout.readline())
        self.control = socket.create_connection(("127.0.0.1", port))
        self.answers = self.control.makefile("r")

    def command(self, line):
        self.control.sendall((line + "\n").encode())
        answer = self.answers.readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError(f"sim: {line}: {answer}")

    def stop(self):
        self.control.close()
        self.process.terminate()
        self.process.wait()


def examples(document):
    """(line number, control commands, [(command, expected lines)]) for each checked block."""
    lines = open(document, encoding="utf-8").read().split("\n")
    found = []
    setup = []
    i = 0
    while i < len(lines):
        if lines[i] == MARK and lines[i + 1].startswith("```console"):
            start = i + 1
            i += 2
            steps = []
            while not lines[i].startswith("```"):
                if lines[i].startswith("$ "):
                    steps.append((lines[i][2:], []))
                else:
                    steps[-1][1].append(lines[i])
                i += 1
            found.append((start + 1, setup, steps))
            setup = []
        else:
            match = SIM_COMMAND.fullmatch(lines[i])
            if match:
                setup.append(match.groups())
        i += 1
    return found


def line_pattern(expected):
    return re.compile(".*".join(re.escape(part) for part in expected.split("...")))


def matches(expected, actual):
    """Whether the actual lines fit the expected ones, "..." lines matching any run of lines."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[k:]) for k in range(len(actual) + 1))
    return (bool(actual) and line_pattern(expected[0]).fullmatch(actual[0]) is not None
            and matches(expected[1:], actual[1:]))


def main():
    if len(sys.argv) < 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    tarvelctl, program, documents = sys.argv[1], sys.argv[2], sys.argv[3:]
    scratch = tempfile.mkdtemp(prefix="readme-examples.")
    links = {device: os.path.join(scratch, device) for device in DEVICES}
    bin_dir = os.path.join(scratch, "bin")
    os.mkdir(bin_dir)
    os.symlink(os.path.abspath(tarvelctl), os.path.join(bin_dir, "tarvelctl"))
    environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
    environment.pop("TARVEL_PORT", None)
    failures = 0
    checked = 0
    blocks = [(document, *block) for document in documents for block in examples(document)]
    without = [document for document in documents if not any(b[0] == document for b in blocks)]
    for document, line_number, setup, steps in blocks:
        sims = {device: Sim(program, links[device]) for device in DEVICES}
        try:
            for device, command in setup:
                sims[device].command(command)
            script = ""
            for n, (command, _) in enumerate(steps):
                for device in DEVICES:
                    command = command.replace("/dev/" + device, links[device])
                script += f"echo '@@ {n}'\n{command}\n"
            run = subprocess.run(["bash", "-c", script + "echo '@@ end'"], cwd=scratch,
                                 env=environment, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, timeout=60)
            shown = run.stdout
            for device in DEVICES:
                shown = shown.replace(links[device], "/dev/" + device)
            outputs = re.split(r"^@@ \S+\n", shown, flags=re.M)[1:]
            for (command, expected), actual in zip(steps, outputs):
                checked += 1
                actual_lines = actual.rstrip("\n").split("\n") if actual else []
                if not matches(expected, actual_lines):
                    failures += 1
                    print(f"FAIL {os.path.relpath(document)}:{line_number}: $ {command}\n  expected:\n    " +
                          "\n    ".join(expected) + "\n  printed:\n    " +
                          "\n    ".join(actual_lines), file=sys.stderr)
        finally:
            for sim in sims.values():
                sim.stop()
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"{checked} examples checked, {failures} failed")
    if without:
        # A document named here without a checked example was named by mistake or lost its marks.
        print("no checked example found in " + ", ".join(without), file=sys.stderr)
        sys.exit(1)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
