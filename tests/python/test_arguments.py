"""Bad arguments raise ValueError with tarvelctl's words and the nearest valid values, before
anything is sent; timings and the counter model agree with tarvelctl's."""

from __future__ import annotations

import json

import pytest

import tarvel
from conftest import tool_error

# write_config's slots, and the same as tarvelctl config set's argument
BAD_SLOTS = [
    ({7: "1M@75"}, "7=1M@75"),
    ({0: "1M@75"}, "0=1M@75"),
    ({1: "1M@76"}, "1=1M@76"),
    ({1: "1.3M@75"}, "1=1.3M@75"),
    ({1: "500000@75"}, "1=500000@75"),
    ({2: "250k@0.75"}, "2=250k@0.75"),
    ({2: "fast"}, "2=fast"),
    ({2: "1M"}, "2=1M"),
]


@pytest.mark.parametrize("slots, argument", BAD_SLOTS, ids=[b[1] for b in BAD_SLOTS])
def test_a_bad_slot_is_refused_in_tarvelctls_words_before_anything_is_sent(tarvel_sim, tarvelctl,
                                                                           slots, argument):
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(ValueError) as raised:
            rep.write_config(slots)
    assert tarvel_sim.requests() == []
    tool = tarvelctl("-p", "/dev/tarvel-no-such-port", "config", "set", argument)
    assert tool.returncode == 2
    assert tool_error(tool.stderr) == [str(raised.value)]


def test_the_nearest_values_are_named():
    with pytest.raises(ValueError, match=r"nearest: 75 % or 81 %"):
        tarvel.Timing("1M@76")
    with pytest.raises(ValueError, match=r"nearest: 1000$"):
        tarvel.Timing("1.3M@75")
    with pytest.raises(ValueError, match=r"rates are in kbit/s: 500k\?"):
        tarvel.Timing("500000@75")


@pytest.mark.parametrize("call, message", [
    (lambda rep: rep.write_config({}), "needs slots"),
    (lambda rep: rep.write_config({1: "1M@75"}, listen="both"),
     "listen mode 'both' is not can0, can1 or none"),
    (lambda rep: rep.write_config({"1": "1M@75"}), "not '1'"),
    (lambda rep: rep.write_config({3: 500}), "a timing is a Timing"),
    (lambda rep: rep.update(expect_version="1.x"), "'1.x' is not MAJOR.MINOR"),
    (lambda rep: rep.update(progress=3), "progress is called as"),
])
def test_other_bad_arguments(tarvel_sim, call, message):
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises((ValueError, TypeError), match=message):
            call(rep)
    assert tarvel_sim.requests() == []


PNG = b"\x89PNG\r\n\x1a\n" + bytes(100)


def test_an_image_that_is_a_picture_is_refused_unless_forced(tarvel_sim, tmp_path, tarvelctl):
    picture = tmp_path / "logo.png"
    picture.write_bytes(PNG)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.ImageError) as raised:
            rep.update(picture)
        assert isinstance(raised.value, ValueError) and isinstance(raised.value, tarvel.Error)
        assert raised.value.looks_like == "a PNG picture"
        with pytest.raises(tarvel.ImageError, match="is empty"):
            rep.update(b"")
        with pytest.raises(tarvel.ImageError, match="no-such.bin"):
            rep.update(tmp_path / "no-such.bin")
        assert tarvel_sim.requests() == []
        assert rep.update(PNG, force=True).written
    tool = tarvelctl("-p", "/dev/tarvel-no-such-port", "update", "--yes", "--image", str(picture))
    assert tool_error(tool.stderr) == [str(raised.value).replace("force=True", "--force")]


def test_timings_are_tarvelctls(tarvelctl):
    listed = json.loads(tarvelctl("--json", "timings", "--rate", "500").stdout)
    entries = listed["timings"] if isinstance(listed, dict) else listed
    ours = tarvel.timings(rate="500k")
    assert [(t.sample_point, *t.codes) for t in ours] == [
        (e["sample_point_pct"], e["prescaler"], e["seg_a"], e["seg_b"], e["seg_c"])
        for e in entries]
    assert len(tarvel.timings()) == 5252
    bus = tarvel.Bus("40m")
    suitable = tarvel.timings(rate=500, bus=bus, suitable=True)
    assert suitable and all(t.judge(bus).suits for t in suitable)
    assert len(suitable) < len(ours)


def test_a_timing_read_back_as_it_is():
    timing = tarvel.Timing.from_codes(0, 0, 0, 0)
    assert timing.rate_kbps == 12000 and timing.quanta == 4
    with pytest.raises(ValueError, match="0 to 255"):
        tarvel.Timing.from_codes(256, 0, 0, 0)
    assert tarvel.Timing.from_codes(2, 2, 7, 3) == tarvel.Timing("1M@75")
    # Equal by codes and rate; anything else is simply unequal.
    assert len({tarvel.Timing("1M@75"), tarvel.Timing.from_codes(2, 2, 7, 3)}) == 1
    assert tarvel.Timing("1M@75") != "1M@75" and tarvel.Bus("40m") != "40m"
    judged = tarvel.Timing("500k@87.5").judge(tarvel.Bus("20m"))
    assert judged.suits and judged.max_bus_length_m is not None and judged.max_bus_length_m > 20


def test_the_counter_model():
    near_wrap = [2**32 - 5] + [0] * 11
    after = [10] + [0] * 11
    change = tarvel.compare_counters(near_wrap, after, 1.0)
    assert not change.restarted and change.changes.can0_tx == 15 and change.wrapped[0]
    # A fall that no wrap explains in the time: the repeater restarted.
    restart = tarvel.compare_counters([1000] * 12, [3] * 12, 1.0)
    assert restart.restarted and restart.changes.can1_rx == 3
    totals = tarvel.CounterTotals()
    totals.start(near_wrap)
    totals.add(change)
    assert totals.totals.can0_tx == 2**32 + 10 and totals.restarts == 0
    healthy = tarvel.read_bus(tarvel.compare_counters([0] * 12, [100, 100] + [0] * 10, 1.0))
    assert healthy.channels[0].verdict == "healthy" and not healthy.trouble
    errors = tarvel.read_bus(tarvel.compare_counters([0] * 12, [0, 0, 48] + [0] * 9, 10.0))
    assert errors.trouble and errors.channels[0].verdict == "trouble"
    assert errors.channels[0].likely
    with pytest.raises(ValueError, match="unsigned 32-bit"):
        tarvel.compare_counters([-1] * 12, [0] * 12, 1.0)
