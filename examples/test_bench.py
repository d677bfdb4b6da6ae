"""A bench test as a hardware-in-the-loop rig writes it: set a slot, read it back, check the
counters. Run against a simulated repeater with

    pytest -p tarvel.testing examples/

and against the real one by pointing the fixture's port elsewhere (TARVEL_PORT=/dev/ttyUSB0).
"""

import os

import pytest

import tarvel


@pytest.fixture
def port(request):
    """The repeater under test: TARVEL_PORT, else a simulated one."""
    if os.environ.get("TARVEL_PORT"):
        return os.environ["TARVEL_PORT"]
    return request.getfixturevalue("tarvel_sim").port


def test_slot_2_runs_1_mbit_and_the_buses_stay_clean(port):
    with tarvel.Repeater(port) as rep:
        result = rep.write_config({2: "1M@75"})
        assert result.config.slot(2) == tarvel.Timing("1M@75")
        assert rep.config().slot(2).real_rate == 1_000_000

        before = rep.counters()
        after = rep.counters()
        change = tarvel.compare_counters(before, after, interval_s=1.0)
        assert not change.restarted
        for channel in tarvel.read_bus(change, rep.config()).channels:
            assert channel.verdict != "trouble", channel.text
