"""The stub's signatures against the module's own. stubtest (python_stubs) checks that every name
of the stub is in the module and the other way round, but pybind11's functions carry no
signature it can read: their parameters are only in their docstrings ("write_config(self:
tarvel._tarvel.Repeater, slots: dict = {}, ...)"). This holds each function and method of the
stub to those: the same parameters, in the same order, the same ones with defaults."""

from __future__ import annotations

import ast
import pathlib
from typing import Iterator, List, Tuple

import pytest

import tarvel._tarvel as module

STUB = pathlib.Path(module.__file__).with_name("_tarvel.pyi")

Signature = List[Tuple[str, bool]]  # (name, has a default), self left out


def split_parameters(text: str) -> List[str]:
    parts, depth, current = [], 0, ""
    for char in text:
        if char in "([{":
            depth += 1
        elif char in ")]}":
            depth -= 1
        if char == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += char
    if current.strip():
        parts.append(current.strip())
    return parts


def runtime_signature(function) -> Signature:
    first = (function.__doc__ or "").splitlines()[0]
    name = function.__name__
    assert first.startswith(name + "("), f"{name}: no pybind11 signature in {first!r}"
    inside = first[len(name) + 1:first.rindex(") -> ")]
    signature = [(part.split(":")[0].strip(), " = " in part) for part in split_parameters(inside)]
    return [entry for entry in signature if entry[0] != "self"]


def stub_signature(node: ast.FunctionDef) -> Signature:
    arguments = node.args.posonlyargs + node.args.args
    with_default = len(node.args.defaults)
    signature = [(a.arg, i >= len(arguments) - with_default) for i, a in enumerate(arguments)]
    signature += [(a.arg, d is not None) for a, d in zip(node.args.kwonlyargs, node.args.kw_defaults)]
    return [entry for entry in signature if entry[0] != "self"]


def stub_functions() -> Iterator[Tuple[str, object, ast.FunctionDef]]:
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            yield node.name, getattr(module, node.name), node
        elif isinstance(node, ast.ClassDef):
            cls = getattr(module, node.name)
            for member in node.body:
                decorators = [getattr(d, "id", "") for d in getattr(member, "decorator_list", [])]
                if isinstance(member, ast.FunctionDef) and "property" not in decorators:
                    yield f"{node.name}.{member.name}", getattr(cls, member.name), member


CHECKED = [(name, function, node) for name, function, node in stub_functions()
           # Python's own slots (__eq__, __hash__ of object) and the named tuples' are not
           # pybind11's functions; the stub states those as Python does.
           if (function.__doc__ or "").startswith(node.name + "(")]


def test_the_stub_states_pybind11s_functions():
    assert len(CHECKED) >= 20 and {"Repeater.write_config", "Repeater.update", "timings",
                                   "Timing.best", "Bus.__init__"} <= {n for n, _, _ in CHECKED}


@pytest.mark.parametrize("name, function, node", CHECKED, ids=[n for n, _, _ in CHECKED])
def test_the_stubs_parameters_are_the_modules(name, function, node):
    assert stub_signature(node) == runtime_signature(function), name
