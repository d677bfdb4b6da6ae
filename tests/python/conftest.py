"""What the module's tests share: tarvelctl beside the module (TARVELCTL), to hold the module's
words to the tool's, and a look at this process's open descriptors."""

from __future__ import annotations

import os
import subprocess
from typing import List, Set

import pytest


@pytest.fixture
def tarvelctl():
    """Runs the build's tarvelctl with these arguments; returns (exit status, stdout, stderr)."""
    program = os.environ.get("TARVELCTL")
    if not program:
        pytest.fail("TARVELCTL names no tarvelctl to compare with")

    def run(*arguments: str) -> subprocess.CompletedProcess[str]:
        return subprocess.run([program, *arguments], capture_output=True, text=True, timeout=60)

    return run


def descriptors_on(path_prefix: str) -> Set[str]:
    """The descriptors of this process that lead to files under path_prefix (/dev/pts/3)."""
    found = set()
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink(f"/proc/self/fd/{fd}")
        except OSError:
            continue  # the descriptor listdir itself used, closed since
        if target.startswith(path_prefix):
            found.add(f"{fd} -> {target}")
    return found


def tool_error(stderr: str) -> List[str]:
    """tarvelctl's error lines without its name."""
    return [line.removeprefix("tarvelctl: ") for line in stderr.splitlines()]
