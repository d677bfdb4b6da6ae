#!/usr/bin/env python3
"""Checks that the portable layers say "it failed" one way: an Outcome<T, E> (link/outcome.h).

Reported with file and line, exit status 1, in base/, timing/, link/, ports/, device/,
operations/, cli/, python/, sim/ and web/core/ (the window's app/ and ui/ keep the window's own
interface):
  - a function returning std::optional<std::string> named as a failure (...Problem, ...Refusal,
    ...Error, ...Failure, ...Misfit, ...Mismatch, Unmatched...): nothing meant fine;
  - a function returning std::string named ...Problem or ...Mismatch: an empty text meant fine;
  - a function returning an optional problem (std::optional<...Problem>, ...Error, ...):
    nothing meant fine;
  - an error handed back through a parameter (std::string* error, std::string& reason).

    check_result_shapes.py ROOT          check the tree at ROOT
    check_result_shapes.py --self-test   show on a scratch tree that each old shape is caught
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "support"))
import tree_check  # noqa: E402

FOLDERS = ["base", "timing", "link", "ports", "device", "operations", "cli", "python", "sim",
           "web/core"]
SOURCE_SUFFIXES = {".h", ".cpp"}
FAILURE_NAME = r"(?:\w*(?:Problem|Refusal|Error|Failure|Misfit|Mismatch)|Unmatched\w*)"
SHAPES = [
    (re.compile(r"std::optional<std::string>\s+(?:\w+::)*" + FAILURE_NAME + r"\s*\("),
     "an optional text for a failure (nothing meant fine): return Outcome<Done, std::string>"),
    (re.compile(r"\bstd::string\s+(?:\w+::)*\w*(?:Problem|Mismatch)\s*\("),
     "a text for a failure (empty meant fine): return Outcome<Done, std::string>"),
    (re.compile(r"std::optional<\w*(?:Problem|Error|Refusal|Failure)>\s+(?:\w+::)*\w+\s*\("),
     "an optional problem (nothing meant fine): return Outcome<T, the problem>"),
    (re.compile(r"(?<!const )\bstd::string\s*[*&]\s*(?:error|reason|problem|why|message)\s*[,)]"),
     "an error handed back through a parameter: return Outcome<T, std::string>"),
]


def check(root):
    """The old shapes under the portable folders of root, as 'path:line: what'."""
    problems = []
    for folder in FOLDERS:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                code = line.split("//", 1)[0]
                for shape, what in SHAPES:
                    if shape.search(code):
                        problems.append(f"{relative}:{number}: {what}")
    return problems


def self_test():
    files = {
        "timing/bus.h": "std::optional<std::string> BusDescriptionProblem(const Bus& bus);\n",
        "cli/record.cpp": "std::string RecordFileProblem(const Options& options) {\n",
        "cli/ports.h": "std::optional<std::string> UnmatchedFilter(std::span<const int> s);\n",
        "cli/document.cpp": "std::optional<Problem> ReadInt(const Json& j, std::int32_t& out) {\n"
        "std::optional<DocumentError> Read();\n",
        "sim/options.cpp": "bool Parse(const char* text, int& out, std::string* error);\n"
        "std::optional<int> Resolve(std::string& reason) {\n",
        # What is fine: outcomes, texts of a failure already known, values that may be absent,
        # a reason taken in, a comment, and the window's own layers.
        "operations/check.h": "Outcome<Done, std::string> CheckImageSize(std::int64_t bytes);\n"
        "std::string DocumentProblemText(std::string_view path, const Problem& problem);\n"
        "std::optional<std::string> NearestCommand(std::string_view word);\n"
        "void Say(const std::string& reason);\n"
        "// std::optional<std::string> OldProblem(int) was here\n"
        "std::optional<ImageProblem> problem;\n",
        "app/dialog.cpp": "std::optional<std::string> SlotProblem(int slot);\n",
        "tests/any.cpp": "std::string SizeProblem(int bytes);\n",
    }
    expected = [
        "cli/document.cpp:1: " + SHAPES[2][1],
        "cli/document.cpp:2: " + SHAPES[2][1],
        "cli/ports.h:1: " + SHAPES[0][1],
        "cli/record.cpp:1: " + SHAPES[1][1],
        "sim/options.cpp:1: " + SHAPES[3][1],
        "sim/options.cpp:2: " + SHAPES[3][1],
        "timing/bus.h:1: " + SHAPES[0][1],
    ]
    return tree_check.self_test(files, lambda root: sorted(check(root)), expected,
                                "the checker catches every old result shape of the scratch tree")


if __name__ == "__main__":
    sys.exit(tree_check.main(sys.argv, __doc__, check, self_test))
