"""update() with an image manifest and a trusted minisign key, against the simulator: the image
is held to its manifest and its signature before anything is sent, in tarvelctl's words; the
manifest's version decides whether a repeater is written and what it must report after."""

from __future__ import annotations

import hashlib
import json
import os
import pathlib
import subprocess
from typing import Tuple

import pytest

import tarvel
from conftest import tool_error

IMAGE = bytes((n * 7 + 3) % 256 for n in range(3000))


def write_release(folder: pathlib.Path, version: str = "1.4",
                  image: bytes = IMAGE) -> Tuple[pathlib.Path, pathlib.Path]:
    """An image and its manifest (written here from hashlib's digest, not by the module)."""
    folder.mkdir(exist_ok=True)
    path = folder / f"repeater-{version}.bin"
    path.write_bytes(image)
    manifest = folder / f"repeater-{version}.json"
    manifest.write_text(json.dumps({"image": path.name, "version": version, "size": len(image),
                                    "sha256": hashlib.sha256(image).hexdigest()}))
    return path, manifest


def minisign(*arguments: str) -> None:
    subprocess.run(["minisign", *arguments], check=True, capture_output=True,
                   stdin=subprocess.DEVNULL, timeout=30)


@pytest.fixture(scope="module")
def keys(tmp_path_factory):
    """Two minisign key pairs without a password (Debian's minisign -G -W): the line's, and
    another signer's."""
    folder = tmp_path_factory.mktemp("keys")
    pairs = {}
    for name in ("line", "other"):
        minisign("-G", "-W", "-p", str(folder / f"{name}.pub"), "-s", str(folder / f"{name}.key"))
        pairs[name] = (folder / f"{name}.pub", folder / f"{name}.key")
    return pairs


def sign(keys, signer: str, image: pathlib.Path, comment: str) -> None:
    minisign("-S", "-s", str(keys[signer][1]), "-m", str(image), "-t", comment)


def learn(tarvel_sim, image: pathlib.Path, version: str) -> None:
    """The simulator reports `version` once an update of this image has ended."""
    tarvel_sim.control(f"image-version {image} {version}")


def sent(tarvel_sim):
    """The request codes the simulator saw."""
    return [request[:2] for request in tarvel_sim.requests()]


def test_a_manifests_image_is_written_and_its_version_checked_after(tarvel_sim, tmp_path):
    image, manifest = write_release(tmp_path)
    learn(tarvel_sim, image, "1.4")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        result = rep.update(manifest=manifest)
        assert result.written and not result.skipped
        assert result.image_bytes == len(IMAGE)
        assert (result.version_before, result.version_after) == ((1, 3), (1, 4))
        assert f"received_length={len(IMAGE)}" in tarvel_sim.update_state()
        # The image named beside the manifest is held to it just the same; a path is a str, a
        # path object or the file system's bytes.
        for named in (str(manifest), os.fsencode(manifest)):
            tarvel_sim.set_version("1.3")
            assert rep.update(image, manifest=named).written


def test_a_flipped_bit_is_refused_before_anything_is_sent(tarvel_sim, tmp_path, tarvelctl):
    image, manifest = write_release(tmp_path)
    damaged = bytearray(IMAGE)
    damaged[1234] ^= 0x10
    image.write_bytes(damaged)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.ManifestError) as raised:
            rep.update(manifest=manifest)
        with pytest.raises(tarvel.ManifestError, match="the manifest says 3,000"):
            rep.update(IMAGE[:-1], manifest=manifest)
    error = raised.value
    assert isinstance(error, ValueError) and isinstance(error, tarvel.Error)
    assert f"the manifest says {hashlib.sha256(IMAGE).hexdigest()}" in str(error)
    assert str(error).endswith("; nothing was sent")
    assert sent(tarvel_sim) == []
    tool = tarvelctl("-p", tarvel_sim.port, "update", "--yes", "--manifest", str(manifest))
    assert tool.returncode == 2 and tool_error(tool.stderr) == [str(error)]
    assert sent(tarvel_sim) == []


@pytest.mark.parametrize("manifest_text, message", [
    ("not json", "repeater.json: not JSON"),
    (json.dumps({"image": "repeater.bin", "version": "1.4", "size": 3000}), 'no "sha256"'),
    (json.dumps({"image": "../repeater.bin", "version": "1.4", "size": 3000,
                 "sha256": "0" * 64}), '"image" is not a file name'),
], ids=["not json", "no digest", "a folder"])
def test_what_is_no_manifest_is_refused(tarvel_sim, tmp_path, manifest_text, message):
    manifest = tmp_path / "repeater.json"
    manifest.write_text(manifest_text)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.ManifestError, match=message):
            rep.update(manifest=manifest)
        with pytest.raises(tarvel.ManifestError, match="cannot read manifest"):
            rep.update(manifest=tmp_path / "missing.json")
        with pytest.raises(ValueError, match="expect_version 1.5 but the manifest says 1.4"):
            rep.update(manifest=write_release(tmp_path / "r")[1], expect_version="1.5")
    assert sent(tarvel_sim) == []


def test_a_good_signature_by_the_trusted_key_is_written(tarvel_sim, tmp_path, keys):
    image, manifest = write_release(tmp_path)
    sign(keys, "line", image, "version 1.4")
    learn(tarvel_sim, image, "1.4")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        result = rep.update(manifest=manifest, trusted_key=keys["line"][0])
    assert result.written and result.version_after == (1, 4)


@pytest.mark.parametrize("signer, comment, message", [
    ("other", "version 1.4", "was made with key"),
    ("line", "version 1.3", "does not name version 1.4"),
    ("line", "version 1.40", "does not name version 1.4"),
])
def test_a_bad_signature_is_refused_before_anything_is_sent(tarvel_sim, tmp_path, keys, tarvelctl,
                                                            signer, comment, message):
    image, manifest = write_release(tmp_path)
    sign(keys, signer, image, comment)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.SignatureError, match=message) as raised:
            rep.update(manifest=manifest, trusted_key=keys["line"][0])
    assert isinstance(raised.value, ValueError)
    assert str(raised.value).startswith(f"the signature {image}.minisig ")
    assert sent(tarvel_sim) == []
    tool = tarvelctl("-p", tarvel_sim.port, "update", "--yes", "--manifest", str(manifest),
                     "--trusted-key", str(keys["line"][0]))
    assert tool.returncode == 2 and tool_error(tool.stderr) == [str(raised.value)]


def test_a_signature_over_other_bytes_or_none_at_all(tarvel_sim, tmp_path, keys):
    image, manifest = write_release(tmp_path)
    sign(keys, "line", image, "version 1.4")
    other = tmp_path / "other.bin"
    other.write_bytes(IMAGE[::-1])
    (tmp_path / "other.bin.minisig").write_bytes((tmp_path / f"{image.name}.minisig").read_bytes())
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.SignatureError, match="does not match the image"):
            rep.update(other, trusted_key=keys["line"][0], expect_version="1.4")
        (tmp_path / f"{image.name}.minisig").unlink()
        with pytest.raises(tarvel.SignatureError, match="minisign signature beside it"):
            rep.update(manifest=manifest, trusted_key=keys["line"][0])
        with pytest.raises(tarvel.SignatureError, match="the carried image has no signature: "
                                                        "trusted_key needs manifest or image"):
            rep.update(trusted_key=keys["line"][0])
        with pytest.raises(tarvel.SignatureError, match="given as bytes has no signature"):
            rep.update(IMAGE, trusted_key=keys["line"][0])
    assert sent(tarvel_sim) == []


def test_a_repeater_already_on_the_version_is_skipped_unless_forced(tarvel_sim, tmp_path,
                                                                    tarvelctl):
    image, manifest = write_release(tmp_path)
    learn(tarvel_sim, image, "1.4")
    tarvel_sim.set_version("1.4")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        skipped = rep.update(manifest=manifest)
        assert skipped.skipped and not skipped.written
        assert skipped.version_before == (1, 4)
        assert sent(tarvel_sim) == ["01"]
        forced = rep.update(manifest=manifest, force=True)
    assert skipped.text == (f"{tarvel_sim.port} already runs version 1.4; nothing written "
                            "(force=True writes it again)")
    assert forced.written and not forced.skipped and forced.version_after == (1, 4)
    assert "12" in sent(tarvel_sim)
    tool = tarvelctl("-p", tarvel_sim.port, "update", "--yes", "--manifest", str(manifest))
    assert tool.returncode == 0
    assert tool.stdout.splitlines() == [skipped.text.replace("force=True", "--force")]


def test_a_newer_repeater_is_not_downgraded_unless_allowed(tarvel_sim, tmp_path):
    image, manifest = write_release(tmp_path)
    learn(tarvel_sim, image, "1.4")
    tarvel_sim.set_version("1.5")
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.DowngradeError) as raised:
            rep.update(manifest=manifest)
        assert sent(tarvel_sim) == ["01"]
        assert str(raised.value) == (f"{tarvel_sim.port} runs version 1.5, newer than the "
                                     "image's 1.4; nothing was sent (allow_downgrade=True "
                                     "writes it)")
        assert raised.value.port == tarvel_sim.port
        assert raised.value.result.version_before == (1, 5) and not raised.value.result.written
        allowed = rep.update(manifest=manifest, allow_downgrade=True)
    assert allowed.written and allowed.version_after == (1, 4)


def test_a_version_after_that_is_not_the_manifests(tarvel_sim, tmp_path):
    # The simulator was not told that this image is 1.4: it still reports 1.3 afterwards.
    _, manifest = write_release(tmp_path)
    with tarvel.Repeater(tarvel_sim.port) as rep:
        with pytest.raises(tarvel.VerifyError, match="1.3 after the update, not 1.4") as raised:
            rep.update(manifest=manifest)
    assert raised.value.result.written and raised.value.result.version_after == (1, 3)
