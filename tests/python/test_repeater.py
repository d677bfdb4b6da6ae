"""Every call of tarvel.Repeater against the simulator, checked on the simulator's side of the
wire as well as in what the module returns."""

from __future__ import annotations

import threading
import time

import pytest

import tarvel
from conftest import descriptors_on


def test_version_counters_and_config(tarvel_sim):
    tarvel_sim.set_version("2.7")
    # Counts of 2^31 and more are counts: unsigned, never negative.
    values = [1, 2, 3, 4, 5, 6, 2**31, 2**32 - 1, 0, 9, 10, 11]
    tarvel_sim.set_counters(values)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        version = rep.version()
        counters = rep.counters()
        config = rep.config()
    assert version == tarvel.Version(2, 7) and str(version) == "2.7"
    assert list(counters) == values
    assert counters.can1_tx == 2**31 and counters.can1_rx == 2**32 - 1
    assert counters._fields[:3] == ("can0_tx", "can0_rx", "can0_error")
    assert [str(slot) for slot in config.slots] == ["250k@75"] * 6
    assert config.slot(1).codes == (15, 3, 3, 2)
    assert not config.listen_can0 and not config.listen_can1
    assert tarvel_sim.requests() == ["01", "03", "05"]


def test_write_config_writes_reads_back_and_leaves_the_same_rate_alone(tarvel_sim):
    with tarvel.Repeater(tarvel_sim.port) as rep:
        written = rep.write_config({2: "1M@75", 6: tarvel.Timing("500k@87.5")}, listen="can1")
        assert written.written and written.acknowledged
        assert written.config.slot(2) == tarvel.Timing("1M@75")
        assert written.config.slot(6).codes == tarvel.Timing("500k@87.5").codes
        assert written.config.listen_can1 and not written.config.listen_can0
        assert str(written.before.slot(2)) == "250k@75"
        assert "slot 2 (1000 kbit/s at 75 %)" in written.text
        assert rep.config() == written.config

        # Slot 2 already runs 1 Mbit/s at 75 %: left alone, and nothing written at all.
        tarvel_sim.reset()
        tarvel_sim.control("config 0F030302 0F030302 0F030302 0F030302 0F030302 0F030302 00")
        before = tarvel_sim.requests()
        again = rep.write_config({1: "250k@75"})
    assert not again.written and again.left_alone == [1]
    assert "already runs" in again.notes[0]
    # Read, and no write (06) after it.
    assert [r[:2] for r in tarvel_sim.requests()[len(before):]] == ["05"]


def test_dry_run_plans_and_writes_nothing(tarvel_sim):
    with tarvel.Repeater(tarvel_sim.port) as rep:
        planned = rep.write_config({3: "125k@87.5"}, dry_run=True)
        assert planned.dry_run and not planned.written
        assert planned.planned.slot(3) == tarvel.Timing("125k@87.5")
        assert rep.config().slot(3).codes == (15, 3, 3, 2)
    assert [r[:2] for r in tarvel_sim.requests()] == ["05", "05"]


def test_write_config_with_a_bus_takes_the_best_codes_and_refuses_a_misfit(tarvel_sim):
    bus = tarvel.Bus("40m")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        result = rep.write_config({4: "500k"}, bus=bus)
        assert result.config.slot(4) == tarvel.Timing.best("500k", bus)
        assert result.config.slot(4).judge(bus).suits
        assert any(note.startswith("best codes for 500 kbit/s") for note in result.notes)
        # 1 Mbit/s at 75 % leaves nothing to resynchronise with on 40 m.
        with pytest.raises(ValueError, match="does not suit the bus"):
            rep.write_config({5: tarvel.Timing("1M@75")}, bus=bus)
        sent = tarvel_sim.requests()
        forced = rep.write_config({5: tarvel.Timing("1M@75")}, bus=bus, force=True)
        assert forced.config.slot(5) == tarvel.Timing("1M@75")
    # The refusal came before anything was sent: only the forced write followed it.
    assert len(sent) == 3


def test_update_writes_the_carried_image_and_reports_progress_in_the_callers_thread(tarvel_sim):
    calls = []

    def progress(done: int, total: int) -> None:
        calls.append((done, total, threading.get_ident()))

    with tarvel.Repeater(tarvel_sim.port) as rep:
        result = rep.update(progress=progress)
    image = tarvel.carried_image()
    assert result.written and result.image_bytes == len(image) == 13597
    assert result.version_before == result.version_after == tarvel.Version(1, 3)
    assert result.acknowledged_bytes == len(image)
    assert "complete" in tarvel_sim.update_state().split()[0]
    assert f"received_length={len(image)}" in tarvel_sim.update_state()
    assert {thread for _, _, thread in calls} == {threading.get_ident()}
    assert [done for done, _, _ in calls] == [0, *range(512, len(image), 512), len(image)]
    assert {total for _, total, _ in calls} == {len(image)}


def test_update_takes_bytes_and_paths(tarvel_sim, tmp_path):
    image = bytes(range(256)) * 5
    path = tmp_path / "repeater.bin"
    path.write_bytes(image[::-1])
    with tarvel.Repeater(tarvel_sim.port) as rep:
        assert rep.update(image).image_bytes == len(image)
        assert f"received_length={len(image)}" in tarvel_sim.update_state()
        dry = rep.update(path, dry_run=True)
        assert dry.dry_run and not dry.written
        assert rep.update(str(path)).written


def test_an_exception_raised_by_progress_stops_the_update(tarvel_sim):
    def progress(done: int, total: int) -> None:
        if done >= 1024:
            raise RuntimeError("bench says stop")

    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(RuntimeError, match="bench says stop"):
            rep.update(progress=progress)
        assert not rep.closed
    blocks = [r for r in tarvel_sim.requests() if r.startswith("12")]
    assert len(blocks) == 2
    assert not any(r.startswith("13") for r in tarvel_sim.requests())


def test_an_exception_inside_the_with_block_closes_the_port(tarvel_sim):
    with pytest.raises(RuntimeError):
        with tarvel.Repeater(tarvel_sim.port) as rep:
            assert descriptors_on(tarvel_sim.port)
            raise RuntimeError("the bench failed")
    assert rep.closed
    assert descriptors_on(tarvel_sim.port) == set()
    with pytest.raises(ValueError, match="is closed"):
        rep.version()
    # The port is free for the next user.
    with tarvel.Repeater(tarvel_sim.port) as again:
        assert again.version() == (1, 3)


def test_ports_and_what_cannot_be_opened(tarvel_sim):
    ports = tarvel.ports()
    assert all(isinstance(port, tarvel.PortInfo) for port in ports)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.PortOpenError, match="in use by another program") as busy:
            tarvel.Repeater(tarvel_sim.port)
        assert busy.value.port == tarvel_sim.port and busy.value.errno != 0
        assert rep.version() == (1, 3)
    with pytest.raises(tarvel.PortOpenError, match="No such file or directory") as missing:
        tarvel.Repeater("/dev/tarvel-no-such-port")
    assert missing.value.reason == "No such file or directory"
    with pytest.raises(tarvel.PortOpenError, match="no serial port matches 'serial:FT12AB34'"):
        tarvel.Repeater("serial:FT12AB34")
    with pytest.raises(ValueError, match="no port given"):
        tarvel.Repeater("")


def test_eight_repeaters_from_eight_threads():
    from tarvel.testing import start_simulator

    sims = [start_simulator("--firmware-version", f"1.{n}") for n in range(8)]
    try:
        results = {}

        def drive(n: int) -> None:
            with tarvel.Repeater(sims[n].port) as rep:
                for _ in range(5):
                    results.setdefault(n, set()).add(rep.version())
                rep.write_config({1: "1M@75"})
                results[n].add(rep.config().slot(1))

        threads = [threading.Thread(target=drive, args=(n,)) for n in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert results == {n: {tarvel.Version(1, n), tarvel.Timing("1M@75")} for n in range(8)}
    finally:
        for sim in sims:
            sim.close()


def test_reprs_read_well(tarvel_sim):
    with tarvel.Repeater(tarvel_sim.port) as rep:
        assert repr(rep) == f"<tarvel.Repeater {tarvel_sim.port} open>"
        assert repr(rep.config()).startswith("<Config 1=250k@75 2=250k@75")
    assert repr(rep) == f"<tarvel.Repeater {tarvel_sim.port} closed>"
    assert repr(tarvel.Timing("1M@75")) == "<Timing 1000 kbit/s at 75 %, codes 2/2/7/3>"
    assert str(tarvel.Timing("500k@87.5")) == "500k@87.5"
    assert repr(tarvel.Bus("40m")).startswith("<Bus 40 m of 5 ns/m cable")


@pytest.mark.tarvel_sim("--bus", "can0 traffic 800")
def test_the_counter_model_reads_the_simulated_buses(tarvel_sim):
    tarvel_sim.set_bus("can1 alone")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        config = rep.config()
        before, start = rep.counters(), time.monotonic()
        time.sleep(0.3)
        after = rep.counters()
        change = tarvel.compare_counters(before, after, time.monotonic() - start)
        assert not change.restarted and change.changes.can0_rx > 0
        reading = tarvel.read_bus(change, config)
        can0, can1 = reading.channels
        assert (can0.verdict, can1.verdict) == ("healthy", "trouble") and reading.trouble
        assert can1.likely[0].startswith("alone on the bus")
        assert reading.lines[1] == can1.text and can1.text.startswith("CAN1: trouble: ")

        # Past the 32-bit wrap: a wrap, not a restart.
        tarvel_sim.set_bus("near-wrap 1")
        before, start = rep.counters(), time.monotonic()
        time.sleep(1.2)
        wrapped = tarvel.compare_counters(before, rep.counters(), time.monotonic() - start)
        assert wrapped.wrapped[1] and not wrapped.restarted and 0 < wrapped.changes.can0_rx < 10**6

        tarvel_sim.set_bus("restart")
        after_restart = tarvel.compare_counters(after, rep.counters(), 0.5)
        assert after_restart.restarted


@pytest.mark.tarvel_sim("--pace")
def test_a_second_thread_waits_for_the_first_and_can_look_meanwhile(tarvel_sim):
    """One thread updates with a progress callback; another asks the same repeater meanwhile:
    its calls wait for the port (no deadlock on the GIL), and both come out right. The worker
    holds the port from before its first progress call to its end, so the main thread's calls
    come after the whole update, whichever thread the system runs first; every wait is bounded
    (a deadlock fails the test instead of hanging it)."""
    with tarvel.Repeater(tarvel_sim.port) as rep:
        started = threading.Event()
        outcome = []
        seen = []

        def update() -> None:
            try:
                outcome.append(rep.update(progress=lambda done, total: started.set()))
            except BaseException as error:  # noqa: B902 - the test reports it
                outcome.append(error)
                started.set()

        worker = threading.Thread(target=update, daemon=True)
        worker.start()
        assert started.wait(30)
        seen.append(rep.closed)
        seen.append(repr(rep))
        seen.append(rep.version())
        worker.join(30)
        assert not worker.is_alive()
    assert len(outcome) == 1 and isinstance(outcome[0], tarvel.UpdateResult), outcome
    assert outcome[0].written
    assert seen == [False, f"<tarvel.Repeater {tarvel_sim.port} open>", (1, 3)]
    assert tarvel_sim.update_state().startswith("complete")
    # The main thread's version request came after the update's end (13) and its version after
    # (01), not between its blocks.
    codes = [request[:2] for request in tarvel_sim.requests()]
    assert codes[-3:] == ["13", "01", "01"] and "01" not in codes[1:-2], codes
