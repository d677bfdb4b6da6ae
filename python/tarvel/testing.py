"""A pytest plugin with a simulated repeater for each test: ``tarvel-sim`` on a pseudo-terminal.

    pytest -p tarvel.testing          (the Debian package python3-tarvel registers it for pytest)

    def test_slot(tarvel_sim):
        with tarvel.Repeater(tarvel_sim.port) as rep:
            rep.write_config({2: "1M@75"})
        tarvel_sim.set_fault("silent code=03")     # the next status requests go unanswered

The simulator is found through the environment variable TARVEL_SIM or on PATH. A test's own
power-on state goes in a marker: ``@pytest.mark.tarvel_sim("--count-up", "--firmware-version",
"1.4")`` passes those options to the simulator (``"--bus", "can1 alone"`` its buses). start_simulator() starts one outside a fixture
(several repeaters for one test, a benchmark).
"""

from __future__ import annotations

import os
import shutil
import socket
import subprocess
import tempfile
import typing

import pytest


class SimulatorError(RuntimeError):
    """The simulator refused a control command (its ``error ...`` answer) or could not start."""


class SimulatedRepeater:
    """A running tarvel-sim: ``port`` is its pseudo-terminal, for tarvel.Repeater; the methods
    speak its control language (see the simulator's guide, docs/simulator.md)."""

    def __init__(self, process: subprocess.Popen[str], port: str, control_port: int,
                 log: typing.IO[str]) -> None:
        self._process = process
        self._log = log
        #: The pseudo-terminal to open (it changes after hangup()).
        self.port = port
        self._socket = socket.create_connection(("127.0.0.1", control_port), timeout=10)
        self._control = self._socket.makefile("rw", encoding="ascii", newline="\n")

    def __repr__(self) -> str:
        state = "running" if self._process.poll() is None else "ended"
        return f"<SimulatedRepeater {self.port} {state}>"

    def control(self, command: str) -> str:
        """Sends one command of the control language; returns its answer after "ok " (a list
        answer as its lines joined by newlines). An ``error ...`` answer raises SimulatorError."""
        self._control.write(command + "\n")
        self._control.flush()
        answer = self._control.readline().rstrip("\n")
        if answer.startswith("error"):
            raise SimulatorError(f"tarvel-sim refused {command!r}: {answer}")
        if not answer.startswith("ok"):
            raise SimulatorError(f"tarvel-sim answered {command!r} with {answer!r}")
        value = answer[3:]
        if command.split()[:1] in (["requests"], ["help"]) or command.split()[:2] == ["fault",
                                                                                         "list"]:
            lines = []
            while (line := self._control.readline().rstrip("\n")) != "end":
                lines.append(line)
            return "\n".join(lines)
        return value

    def set_fault(self, fault: str) -> str:
        """Puts a fault in force: "silent", "delay 300 code=01", "bad-checksum count=2",
        "wrong-code 7F code=13", "hangup-after 3" ...; returns it as the simulator read it."""
        return self.control("fault set " + fault)

    def clear_faults(self, name: str = "all") -> int:
        """Removes the faults of one kind, or all of them; returns how many went."""
        return int(self.control("fault clear " + name))

    def faults(self) -> typing.List[str]:
        """The faults in force."""
        listing = self.control("fault list")
        return listing.splitlines() if listing else []

    def reset(self) -> None:
        """Back to the power-on state (and its start faults); the request record emptied."""
        self.control("reset")

    def requests(self) -> typing.List[str]:
        """The request payloads since the last reset, upper-case hex, in order."""
        listing = self.control("requests")
        return listing.splitlines() if listing else []

    def set_counters(self, values: typing.Sequence[int]) -> None:
        """Sets the twelve counters, in the repeater's order."""
        self.control("counters " + " ".join(str(value) for value in values))

    def set_version(self, version: str) -> None:
        """The firmware version the simulator reports ("1.4")."""
        self.control("version " + version)

    def set_bus(self, scenario: str) -> str:
        """Puts a bus scenario in force: "can1 alone", "can0 traffic 800", "other-rate 1000",
        "noise 500", "near-wrap 3", "restart" (a scenario without a channel applies to both);
        returns the buses now in force ("can0 traffic 800; can1 alone")."""
        return self.control("bus " + scenario)

    def buses(self) -> str:
        """The bus scenarios in force."""
        return self.control("bus")

    def update_state(self) -> str:
        """The simulator's record of the last update ("complete announced_length=...")."""
        return self.control("update")

    def hangup(self) -> str:
        """Closes the line as an unplugged adapter would and opens a new one; returns (and
        keeps in port) the new pseudo-terminal."""
        self.port = self.control("hangup")
        return self.port

    def stderr(self) -> str:
        """What the simulator wrote on its standard error (the reasons of refused requests)."""
        self._log.flush()
        with open(self._log.name, encoding="utf-8", errors="replace") as log:
            return log.read()

    def close(self) -> None:
        """Ends the simulator."""
        try:
            self._control.close()
            self._socket.close()
        finally:
            if self._process.poll() is None:
                self._process.terminate()
                try:
                    self._process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self._process.kill()
                    self._process.wait()
            if self._process.stdout is not None:
                self._process.stdout.close()
            self._log.close()
            os.unlink(self._log.name)


def simulator_program() -> str:
    """The tarvel-sim to run: $TARVEL_SIM, else the one on PATH."""
    program = os.environ.get("TARVEL_SIM") or shutil.which("tarvel-sim")
    if not program:
        raise SimulatorError("tarvel-sim not found: put it on PATH or name it in TARVEL_SIM")
    return program


def start_simulator(*options: str) -> SimulatedRepeater:
    """Starts tarvel-sim with its control channel and these options (its power-on state:
    "--count-up", "--firmware-version", "1.4", "--fault", "silent code=03" ...)."""
    log = tempfile.NamedTemporaryFile("w+", prefix="tarvel-sim-", suffix=".log", delete=False)
    process = subprocess.Popen([simulator_program(), "--control", "0", *options],
                               stdout=subprocess.PIPE, stderr=log, text=True)
    assert process.stdout is not None
    port = process.stdout.readline().strip()
    control = process.stdout.readline().strip()
    if not port or not control.isdigit():
        process.kill()
        process.wait()
        log.seek(0)
        reason = log.read().strip()
        log.close()
        os.unlink(log.name)
        raise SimulatorError(f"tarvel-sim did not start: {reason or 'no port printed'}")
    return SimulatedRepeater(process, port, int(control), log)


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line(
        "markers", "tarvel_sim(*options): options for the tarvel_sim fixture's simulator")


@pytest.fixture
def tarvel_sim(request: pytest.FixtureRequest) -> typing.Iterator[SimulatedRepeater]:
    """A simulated repeater on a pseudo-terminal for this test: .port for tarvel.Repeater,
    set_fault(), set_bus(), set_counters(), requests() ... for the test's side of the wire."""
    marker: typing.Optional[pytest.Mark] = request.node.get_closest_marker("tarvel_sim")
    options = [str(option) for option in marker.args] if marker else []
    simulator = start_simulator(*options)
    try:
        yield simulator
    finally:
        simulator.close()


__all__ = ["SimulatedRepeater", "SimulatorError", "simulator_program", "start_simulator",
           "tarvel_sim"]
