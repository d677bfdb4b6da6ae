"""The plain records the module hands back: named tuples, so that they unpack, compare and print
like any tuple."""

from __future__ import annotations

import typing


class Version(typing.NamedTuple):
    """The firmware version a repeater reports; ``str()`` gives "1.3"."""

    major: int
    minor: int

    def __str__(self) -> str:
        return f"{self.major}.{self.minor}"


class Counters(typing.NamedTuple):
    """The repeater's twelve status counters, unsigned 32-bit, in the repeater's order: CAN0's
    six, then CAN1's (frames sent and received, error frames, bus-off events, transmit and
    receive warnings)."""

    can0_tx: int
    can0_rx: int
    can0_error: int
    can0_bus_off: int
    can0_tx_warning: int
    can0_rx_warning: int
    can1_tx: int
    can1_rx: int
    can1_error: int
    can1_bus_off: int
    can1_tx_warning: int
    can1_rx_warning: int


class PortInfo(typing.NamedTuple):
    """One serial port of the system, as ``tarvelctl ports`` lists it: ``name`` is what
    :class:`tarvel.Repeater` takes; the rest is what the system knows of the device (empty
    where it says nothing)."""

    name: str
    description: str
    by_id: str
    vendor_id: str
    product_id: str
    serial_number: str
    manufacturer: str
    product: str
    driver: str
