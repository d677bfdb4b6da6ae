"""Tarvel for Python: the repeater's configuration tool as a module, for test benches.

    import tarvel

    with tarvel.Repeater("/dev/ttyUSB0") as rep:        # or "serial:A5XK3RJT"
        print(rep.version())                            # 1.3
        rep.write_config({2: "1M@75"})                  # written and read back
        print(rep.config().slot(2))                     # 1000k@75
        print(rep.counters().can0_error)

The same C++ core as tarvelctl: the same checks before anything is sent (ValueError with
tarvelctl's words), the same write-and-verify, the same update. Failures raise tarvel.Error
subclasses (see tarvel.errors). Calls release the GIL, so threads can drive several repeaters
at once. The pytest plugin tarvel.testing gives a simulated repeater (tarvel-sim) per test.
"""

from tarvel._types import Counters, PortInfo, Version
from tarvel.errors import (
    CommunicationError,
    DowngradeError,
    Error,
    GarbledError,
    ImageError,
    LineLostError,
    ManifestError,
    NoReplyError,
    PortOpenError,
    RefusedError,
    SignatureError,
    VerifyError,
    WrongReplyError,
)
from tarvel._tarvel import (
    Bus,
    BusReading,
    ChannelReading,
    Config,
    CounterChange,
    CounterTotals,
    Judgement,
    Repeater,
    Timing,
    UpdateResult,
    WriteResult,
    carried_image,
    compare_counters,
    ports,
    read_bus,
    timings,
)

from tarvel._tarvel import __version__

__all__ = [
    "Bus", "BusReading", "ChannelReading", "CommunicationError", "Config", "CounterChange",
    "CounterTotals", "Counters", "DowngradeError", "Error", "GarbledError", "ImageError",
    "Judgement", "LineLostError", "ManifestError", "NoReplyError", "PortInfo", "PortOpenError",
    "RefusedError", "Repeater", "SignatureError", "Timing", "UpdateResult", "Version",
    "VerifyError", "WriteResult", "WrongReplyError",
    "carried_image", "compare_counters", "ports", "read_bus", "timings",
]
