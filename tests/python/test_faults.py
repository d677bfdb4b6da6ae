"""Each fault of the simulator ends a call in its exception class, with tarvelctl's words: the
same fault is put to tarvelctl, and its error line must be the exception's message."""

from __future__ import annotations

import pytest

import tarvel
from conftest import tool_error

# fault, the class it ends in (None: the exchange still succeeds), what the exception carries
FAULTS = [
    ("silent", tarvel.NoReplyError, {}),
    ("bad-checksum", tarvel.GarbledError, {"bytes": 36}),
    ("short", tarvel.GarbledError, {"bytes": 0}),
    ("wrong-code 7F", tarvel.RefusedError, {}),
    ("wrong-code 95", tarvel.WrongReplyError, {"code": 0x95}),
    ("hangup-after 0", tarvel.LineLostError, {"errno": 5}),
    ("lower-case", None, {}),
    ("noise", None, {}),
    ("split", None, {}),
    ("delay 300", None, {}),  # lands in the second window
    ("silent count=2", None, {}),  # the third send is answered
]


@pytest.mark.parametrize("fault, error_class, details", FAULTS, ids=[f[0] for f in FAULTS])
def test_each_fault_ends_in_its_class_with_tarvelctls_words(tarvel_sim, tarvelctl, fault,
                                                            error_class, details):
    tarvel_sim.set_fault(fault)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        if error_class is None:
            assert rep.version() == (1, 3)
            return
        with pytest.raises(error_class) as raised:
            rep.version()
    error = raised.value
    assert isinstance(error, tarvel.CommunicationError)
    assert error.port == tarvel_sim.port
    for name, value in details.items():
        assert getattr(error, name) == value
    tarvel_sim.reset()
    port = tarvel_sim.control("line")  # after a hangup, the new line the simulator opened
    tarvel_sim.set_fault(fault)
    tool = tarvelctl("-p", port, "version")
    assert tool.returncode == 1
    assert tool_error(tool.stderr)[-1] == str(error).replace(tarvel_sim.port, port)


@pytest.mark.parametrize("request_code, call", [
    ("03", lambda rep: rep.counters()),
    ("05", lambda rep: rep.config()),
    ("05", lambda rep: rep.write_config({1: "1M@75"})),
    ("01", lambda rep: rep.update()),
], ids=["counters", "config", "write_config", "update"])
def test_every_call_says_which_request_went_unanswered(tarvel_sim, request_code, call):
    tarvel_sim.set_fault(f"silent code={request_code}")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.NoReplyError, match=r"^Communication failure: no valid reply"):
            call(rep)
    # Nothing was written after the failed read.
    assert not any(r[:2] in ("06", "11", "12") for r in tarvel_sim.requests())


@pytest.mark.parametrize("fault, call, arguments", [
    ("silent code=03", lambda rep: rep.counters(), ["status"]),
    ("bad-checksum code=05", lambda rep: rep.config(), ["config"]),
    ("silent block=5120", lambda rep: rep.update(), ["update", "--yes"]),
], ids=["counters", "config", "update"])
def test_other_calls_say_it_as_tarvelctl_does(tarvel_sim, tarvelctl, fault, call, arguments):
    tarvel_sim.set_fault(fault)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.CommunicationError) as raised:
            call(rep)
    tarvel_sim.reset()
    tarvel_sim.set_fault(fault)
    tool = tarvelctl("-p", tarvel_sim.port, *arguments)
    assert tool.returncode == 1
    assert tool_error(tool.stderr)[-1] == str(raised.value)


def test_a_refused_block_ends_the_update_with_what_the_repeater_now_holds(tarvel_sim):
    tarvel_sim.set_fault("wrong-code 7F block=5120")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.RefusedError) as raised:
            rep.update()
    result = raised.value.result
    assert isinstance(result, tarvel.UpdateResult)
    assert result.acknowledged_bytes == 5120 and not result.written
    assert "stopped after 5,120 of 13,597 bytes" in str(raised.value)
    assert "Run update again" in str(raised.value)


def test_a_write_is_judged_by_its_read_back(tarvel_sim):
    # Refused, but the read-back shows it: written, and said so.
    tarvel_sim.set_fault("wrong-code 7F code=06")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        refused = rep.write_config({1: "1M@75"})
        assert refused.written and not refused.acknowledged
        assert "answered the write with a refusal" in refused.text
        rep.write_config({1: "250k@75"})
    # The line goes instead of the write's answer: no read-back, the repeater may hold either.
    tarvel_sim.reset()
    tarvel_sim.set_fault("hangup-after 1")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.LineLostError, match="^Communication failure: ") as raised:
            rep.write_config({1: "1M@75"})
    assert "call config()" in str(raised.value)
    assert raised.value.result.before.slot(1).codes == (15, 3, 3, 2)


def test_a_version_after_the_update_that_is_not_the_expected_one(tarvel_sim):
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.VerifyError, match="1.3 after the update, not 1.4") as raised:
            rep.update(expect_version="1.4")
    assert raised.value.result.written
