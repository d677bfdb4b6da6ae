"""What the checkers of the source tree share: their command line (a tree to check, or
--self-test) and the self-test's scratch tree, which shows that a checker catches what it should
and nothing else."""
import pathlib
import tempfile


def self_test(files, check, expected, caught):
    """Writes files ({path: text}) into a scratch tree and runs check(root) over it: 0 (and the
    sentence caught) when it reports exactly the problems expected, 1 and what it found when not."""
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        found = check(root)
    if found != expected:
        print("the checker found:", *found, "instead of:", *expected, sep="\n  ")
        return 1
    print(caught)
    return 0


def main(argv, usage, check, run_self_test):
    """CHECKER ROOT prints check(ROOT)'s problems (exit status 1 when there are any);
    CHECKER --self-test runs run_self_test(); anything else prints usage (exit status 2)."""
    if argv[1:] == ["--self-test"]:
        return run_self_test()
    if len(argv) != 2:
        print(usage)
        return 2
    problems = check(pathlib.Path(argv[1]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0
