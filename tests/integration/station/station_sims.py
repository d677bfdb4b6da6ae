"""tarvel-sim fixtures for the station's tests: simulators on links that play a fixture's port
(a unit on the fixture answers; an empty fixture is silent), their control channels, the station
run with its ids on a pipe, and its record file read back."""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
from sim_control import SimControl  # noqa: E402


class Sim(SimControl):
    """One tarvel-sim on a link (a fixture's port), with its control channel."""

    def __init__(self, exe, work, name, extra=()):
        self.link = str(work / name)
        super().__init__(exe, work, name, ["--link", self.link, *extra])

    def empty(self):
        """No unit on the fixture: nothing answers."""
        self.ask("fault clear all")
        assert self.ask("fault set silent all").startswith("ok")

    def place(self, version="1.3", fault=None):
        """A new unit on the fixture, in its power-on state, under one fault."""
        self.ask("reset")
        self.ask("fault clear all")
        self.ask(f"version {version}")
        if fault:
            answer = self.ask(f"fault set {fault}")
            assert answer.startswith("ok"), f"fault set {fault}: {answer}"

    def holds(self):
        """What the simulator holds: version, configuration (hex), update state, the image."""
        version = self.ask("version").split()[1]
        config = self.ask("config").split()[1]
        update = self.ask("update").split()
        with tempfile.NamedTemporaryFile(suffix=".bin") as saved:
            answer = self.ask(f"save-image {saved.name}")
            image = Path(saved.name).read_bytes() if answer.startswith("ok") else b""
        return {"version": version, "config": config.upper(), "update": update[1], "image": image}


def config_hex(document):
    """A `config export` document as the simulator's `config` answer: 85, the codes, the flags."""
    if document is None:
        return None
    data = [0x85]
    for slot in sorted(document["slots"], key=lambda s: s["slot"]):
        data += [slot["prescaler"], slot["seg_a"], slot["seg_b"], slot["seg_c"]]
    data.append((1 if document["listen_can0"] else 0) | (2 if document["listen_can1"] else 0))
    return "".join(f"{b:02X}" for b in data)


def write_manifest(path, image, version):
    """The image's manifest, as `tarvelctl image manifest` writes one."""
    data = Path(image).read_bytes()
    path.write_text(json.dumps({"image": Path(image).name, "version": version, "size": len(data),
                                "sha256": hashlib.sha256(data).hexdigest()}))


def write_profile(work, fixtures, manifest_version, already="skip", image=None, config=None,
                  trusted_key=None):
    image = image or work / "image.bin"
    write_manifest(work / "image.manifest.json", image, manifest_version)
    profile = {
        "format": "tarvel-station", "version": 1, "station": "test bench",
        "unit_id": "scanned", "fixtures": fixtures, "manifest": "image.manifest.json",
        "config": str(config), "already_on_version": already, "record": "records.jsonl",
    }
    if trusted_key:
        profile["trusted_key"] = str(trusted_key)
    path = work / "station.json"
    path.write_text(json.dumps(profile, indent=2))
    return path


class Station:
    """tarvelctl station with its ids on a pipe and its log lines kept."""

    def __init__(self, tarvelctl, profile, extra=()):
        self.proc = subprocess.Popen([tarvelctl, "station", str(profile)] + list(extra),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.log = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.records_path = Path(profile).parent / "records.jsonl"
        self.id_lock = threading.Lock()
        self.asked = {}

    def _read(self):
        for line in self.proc.stderr:
            self.log.append(line.rstrip("\n"))

    def send_id(self, unit_id):
        with self.id_lock:
            self.proc.stdin.write(unit_id + "\n")
            self.proc.stdin.flush()

    def answer_prompt(self, fixture, unit_id, timeout=30):
        """As an operator does: waits until the station asks for the id of a unit at this
        fixture (once more than it has asked so far), then types it."""
        asked = self.asked.get(fixture, 0)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.prompts(fixture) > asked:
                self.asked[fixture] = asked + 1
                self.send_id(unit_id)
                return True
            time.sleep(0.02)
        return False

    def prompts(self, fixture):
        """How often the station has asked for the id of a unit at this fixture."""
        return sum(1 for line in list(self.log) if f"{fixture}: unit present" in line)

    def empty_and_seen(self, sim, timeout=30):
        """Empties the fixture of `sim` and waits until the station is ready for its next unit
        there: it asks for one already, or four version requests went unanswered (so one
        exchange has ended without a reply). False if neither comes within `timeout`."""
        sim.empty()
        before = len(sim.requests())
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.prompts(sim.link) > self.asked.get(sim.link, 0):
                return True
            if sum(1 for r in sim.requests()[before:] if r.startswith("01")) >= 4:
                return True
            time.sleep(0.05)
        return False

    def records(self):
        if not self.records_path.exists():
            return []
        return [json.loads(line) for line in self.records_path.read_text().splitlines()]

    def wait_record(self, predicate, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for record in self.records():
                if predicate(record):
                    return record
            time.sleep(0.05)
        return None

    def end(self, timeout=30):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(5)
        return self.proc.returncode


def start_sims(sim_exe, work, count, extra=()):
    return [Sim(sim_exe, work, f"fixture{i}", extra) for i in range(count)]


def scratch():
    return Path(tempfile.mkdtemp(prefix="tarvel-station-")).resolve()


def cleanup(sims, work):
    for sim in sims:
        sim.stop()
    for child in sorted(work.rglob("*"), reverse=True):
        if child.is_dir() and not child.is_symlink():
            child.rmdir()
        else:
            child.unlink()
    os.rmdir(work)
