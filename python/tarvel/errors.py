"""The exceptions of the tarvel module.

Every failure of an exchange with a repeater is a :class:`tarvel.Error`, and each way it can
end has its class below it, with tarvelctl's words as its message::

    Error
    +-- PortOpenError          the port could not be opened (reason: the system's words)
    +-- CommunicationError     an exchange brought no usable reply
    |   +-- NoReplyError       nothing came in any of the receive windows
    |   +-- GarbledError       bytes came, but no valid reply among them (bytes: how many)
    |   +-- RefusedError       the repeater answered with its refusal code
    |   +-- WrongReplyError    only replies to other requests came (code: the last one)
    |   +-- LineLostError      the system reported the port gone (reason, errno)
    +-- VerifyError            the read-back after a write, or the version after an update, is
    |                          not what was written or expected
    +-- ImageError             an image the repeater must not be given (also a ValueError)
        +-- ManifestError      no manifest, or the image is not the one its manifest describes
        +-- SignatureError     no trusted key or signature, or a signature that is not good
        +-- DowngradeError     the image is older than the version the repeater runs

Bad arguments (a slot 7, a rate the table cannot reach) are ValueErrors raised before anything is
sent; an image refused for what it looks like, by its manifest or by its signature is both a
ValueError and an ImageError, also raised before anything is sent (a DowngradeError once the
repeater's version is read, with nothing written).
"""

from __future__ import annotations

from typing import Any, Optional


class Error(Exception):
    """A failure of the tarvel module; ``port`` names the port it happened on, if any."""

    def __init__(self, message: str, *, port: Optional[str] = None, result: Any = None) -> None:
        super().__init__(message)
        self.message = message
        self.port = port
        #: What the operation had done when it failed (an UpdateResult or WriteResult), if any.
        self.result = result

    def __str__(self) -> str:
        return self.message


class PortOpenError(Error):
    """The port could not be opened: ``reason`` is the system's words, ``errno`` its code."""

    def __init__(self, message: str, *, port: Optional[str] = None, reason: str = "",
                 errno: int = 0) -> None:
        super().__init__(message, port=port)
        self.reason = reason
        self.errno = errno


class CommunicationError(Error):
    """An exchange with the repeater brought no usable reply (tarvelctl's exit status 1)."""


class NoReplyError(CommunicationError):
    """Nothing came in any of the receive windows of the exchange."""


class GarbledError(CommunicationError):
    """Bytes came, but no valid reply among them; ``bytes`` is how many came."""

    def __init__(self, message: str, *, port: Optional[str] = None, result: Any = None,
                 bytes: int = 0) -> None:  # noqa: A002 - the count of bytes that came
        super().__init__(message, port=port, result=result)
        self.bytes = bytes


class RefusedError(CommunicationError):
    """The repeater answered with its refusal code (0x7F)."""


class WrongReplyError(CommunicationError):
    """Only replies to other requests came; ``code`` is the reply code of the last one."""

    def __init__(self, message: str, *, port: Optional[str] = None, result: Any = None,
                 code: int = 0) -> None:
        super().__init__(message, port=port, result=result)
        self.code = code


class LineLostError(CommunicationError):
    """The system reported the port gone (unplugged): ``reason`` and ``errno`` say why."""

    def __init__(self, message: str, *, port: Optional[str] = None, result: Any = None,
                 reason: str = "", errno: int = 0) -> None:
        super().__init__(message, port=port, result=result)
        self.reason = reason
        self.errno = errno


class VerifyError(Error):
    """The repeater answered, but holds other than what was written or expected: a read-back
    that holds neither the old nor the new configuration, a version after an update that is not
    the expected one."""


class ImageError(Error, ValueError):
    """An image that is not written: unreadable, empty, too large, or recognisably another kind
    of file (``looks_like``: "a PNG picture"; ``force=True`` writes such a file anyway)."""

    def __init__(self, message: str, *, port: Optional[str] = None, result: Any = None,
                 looks_like: str = "") -> None:
        super().__init__(message, port=port, result=result)
        self.looks_like = looks_like


class ManifestError(ImageError):
    """update(manifest=...): the manifest could not be read or is none, or the image is not the
    one it describes (its size or SHA-256 differ: a truncated or damaged copy). Nothing was
    sent."""


class SignatureError(ImageError):
    """update(trusted_key=...): the key or the image's signature (IMAGE.minisig) could not be
    read, or the signature is not the trusted key's, not over this image, or does not name the
    manifest's version in its trusted comment. Nothing was sent."""


class DowngradeError(ImageError):
    """update(manifest=...): the repeater runs a newer version than the manifest's; nothing was
    written (``allow_downgrade=True`` writes it). ``result.version_before`` is the repeater's."""


__all__ = [
    "Error", "PortOpenError", "CommunicationError", "NoReplyError", "GarbledError",
    "RefusedError", "WrongReplyError", "LineLostError", "VerifyError", "ImageError",
    "ManifestError", "SignatureError", "DowngradeError",
]
