"""The native functions build their election with the module's own builder:
identifiers that all share one value of the C++ standard library's string
hash stay distinct and cost no more than any others there too."""

import pathlib
import subprocess
import sys
import textwrap

from stepping import quorin_stepping

# Far more than the call needs, far less than a table keyed by that hash
# would take to place 100,000 such voters one after another.
LIMIT_SECONDS = 20


def test_the_native_functions_take_identifiers_colliding_under_the_standard_hash():
    body = f"""
        import sys
        sys.path.insert(0, {str(pathlib.Path(quorin_stepping.__file__).parent)!r})
        import quorin_stepping
        from colliding_ids import colliding_ids
        ids = colliding_ids(17)[:100_000]
        pairs = [(voter, 1) for voter in ids]
        # Every voter holds 1; P needs all 100,000 of them, Q one more.
        args = (ids, ["P", "Q"], {{"P": 100_000.0, "Q": 100_001.0}}, {{"P": pairs, "Q": pairs}},
                {{"P": 100_000, "Q": 100_000}}, 100_000.0)
        print(quorin_stepping.equal_shares_utils(*args), quorin_stepping.equal_shares_add1(*args))
    """
    completed = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(body)], capture_output=True, text=True,
        timeout=LIMIT_SECONDS, cwd=pathlib.Path(__file__).parent)
    assert completed.returncode == 0, completed.stderr[-2000:]
    assert completed.stdout.split() == ["['P']", "['P']"]
