"""Ctrl-C in the middle of an exchange: KeyboardInterrupt within one receive window, the port
closed, no descriptor left open."""

from __future__ import annotations

import os
import signal
import threading
import time

import pytest

import tarvel
from conftest import descriptors_on


def interrupt_when(condition, timeout_s: float = 20.0) -> threading.Thread:
    """Sends this process SIGINT (Ctrl-C) once condition() holds."""

    def watch() -> None:
        deadline = time.monotonic() + timeout_s
        while not condition() and time.monotonic() < deadline:
            time.sleep(0.002)
        os.kill(os.getpid(), signal.SIGINT)

    thread = threading.Thread(target=watch, daemon=True)
    thread.start()
    return thread


def sent_blocks(sim) -> int:
    return sum(1 for r in sim.requests() if r.startswith("12"))


@pytest.mark.tarvel_sim("--pace", "--flash-ms", "20")
def test_ctrl_c_in_the_middle_of_an_update_closes_the_port(tarvel_sim):
    rep = tarvel.Repeater(tarvel_sim.port)
    watcher = interrupt_when(lambda: sent_blocks(tarvel_sim) >= 3)
    with pytest.raises(KeyboardInterrupt):
        rep.update()
    watcher.join()
    assert rep.closed
    assert descriptors_on(tarvel_sim.port) == set()
    assert not tarvel_sim.update_state().startswith("complete")
    assert sent_blocks(tarvel_sim) < 27
    with pytest.raises(ValueError, match="is closed"):
        rep.version()


def test_ctrl_c_ends_an_exchange_within_its_first_receive_window(tarvel_sim):
    tarvel_sim.set_fault("silent")
    rep = tarvel.Repeater(tarvel_sim.port)
    watcher = interrupt_when(lambda: len(tarvel_sim.requests()) >= 1)
    with pytest.raises(KeyboardInterrupt):
        rep.version()
    watcher.join()
    assert rep.closed and descriptors_on(tarvel_sim.port) == set()
    # Three sends, 200 ms apart, without Ctrl-C: it came within the first window.
    assert tarvel_sim.requests() == ["01"]
