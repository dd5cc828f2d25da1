"""Checks an installed quorinbindings from outside any checkout: both
functions give the README example's outcome and refuse what they must,
quorin reads the election named on the command line, the second extension
module (quorin._explanation) loads, and the type stub, the licence and the
version are installed.

Usage: VENV/bin/python tools/smoke_test.py PATH/TO/riverside.pb
"""

import sys
from importlib.metadata import distribution
from pathlib import Path

import quorin
import quorin._explanation  # noqa: F401  (loading it is the check)
import quorinbindings
from quorin import read_election

README_EXAMPLE = (
    ["ann", "bob", "cem"],
    ["Park", "Bridge", "Clinic"],
    {"Park": 150.0, "Bridge": 120.0, "Clinic": 90.0},
    {"Park": [("ann", 2), ("bob", 1)], "Bridge": [("bob", 1), ("cem", 1)], "Clinic": [("cem", 1)]},
    {"Park": 3, "Bridge": 2, "Clinic": 1},
    300.0,
)


def main(example: Path) -> None:
    assert quorinbindings.equal_shares_utils(*README_EXAMPLE) == ["Park", "Bridge"]
    assert quorinbindings.equal_shares_add1(*README_EXAMPLE) == ["Park", "Bridge"]
    try:
        quorinbindings.equal_shares_utils(*README_EXAMPLE[:5], float("nan"))
    except ValueError:
        pass
    else:
        raise AssertionError("a NaN budget was not refused")

    arguments = read_election(example).arguments()
    winners = quorinbindings.equal_shares_add1(*arguments)
    assert winners, example

    installed = distribution("quorinbindings")
    names = {entry.name for entry in installed.files or ()}
    assert {"__init__.pyi", "py.typed", "LICENSE"} <= names, names
    assert installed.metadata["License-Expression"] == "MIT"
    assert quorin.__version__ == installed.version
    print(f"smoke test passed: quorinbindings {installed.version}, {len(winners)} winners in {example.name}")


if __name__ == "__main__":
    main(Path(sys.argv[1]))
