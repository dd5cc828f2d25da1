"""The cities' own selections as an outside check: the shared sample of
published elections, each decided by the rule its file names, against the
projects the city funded."""

import json
import subprocess
from collections import Counter
from decimal import Decimal
from pathlib import Path

import pytest

from command import QUORIN
from quorin.greedy import money
from quorin.outcome import Outcome, compute_outcome
from quorin.pabulib import read_election
from quorin.rules import RuleError, published_rule, threshold

OFFICIAL = Path(__file__).resolve().parents[2].parent / "shared" / "data" / "pabulib-official"

if not OFFICIAL.is_dir():
    pytest.skip(
        f"{OFFICIAL} is absent, so the official sample is not checked", allow_module_level=True
    )

# Per label, (selections reproduced, selections compared), as measured.
REPRODUCED = {
    "equalshares/add1": (1, 1),
    "greedy": (14, 14),
    "greedy-no-skip": (12, 12),
    "greedy-threshold": (13, 14),
}
# Labels whose rules the files give only in prose, with their number of files.
NOT_COMPUTED = {"greedy-custom": 5, "greedy-exclusive": 4, "unknown": 2}
# The one selection not reproduced: the city passed over project 1649, which
# reaches the threshold and fits into what its selection leaves; the file
# does not say why.
LAS = "Poland_Warszawa_2018_Las.pb"


def as_published() -> list[tuple[str, str, Outcome | None]]:
    """Each file's name, its label, and its outcome by its own rule, None
    where that rule is refused."""
    results = []
    for path in sorted(OFFICIAL.glob("*.pb")):
        election = read_election(path)
        try:
            outcome = compute_outcome(election, "as-published")
        except RuleError:
            outcome = None
        results.append((path.name, published_rule(election), outcome))
    return results


def test_selections_reproduced_per_published_rule():
    reproduced: Counter[str] = Counter()
    compared: Counter[str] = Counter()
    refused: Counter[str] = Counter()
    differing = []
    for name, label, outcome in as_published():
        if outcome is None:
            refused[label] += 1
            continue
        compared[label] += 1
        if outcome.reproduces_selection():
            reproduced[label] += 1
        else:
            differing.append(name)
    assert {label: (reproduced[label], compared[label]) for label in compared} == REPRODUCED
    assert dict(refused) == NOT_COMPUTED
    assert differing == [LAS]


def test_the_selection_that_differs_passes_over_a_project_that_qualifies_and_fits():
    election = read_election(OFFICIAL / LAS)
    differences = compute_outcome(election, "as-published").differences()
    assert (differences.won_not_selected, differences.selected_not_won) == (["1649"], [])
    left = money(election.total_budget) - sum(money(election.cost[p]) for p in election.selected)
    assert election.total_utility["1649"] >= threshold(election) == Decimal(39)
    assert money(election.cost["1649"]) <= left


def test_the_sample_reads_without_warnings():
    # Every file agrees with its declared counts and its own tally columns.
    for path in sorted(OFFICIAL.glob("*.pb")):
        assert read_election(path).warnings == (), path.name


def test_the_command_ends_with_the_same_summary():
    result = subprocess.run(
        [str(QUORIN), str(OFFICIAL), "--rule", "as-published", "--compare", "--json"],
        capture_output=True,
        text=True,
        stdin=subprocess.DEVNULL,
    )
    # The files whose rules are prose are errors, one line each.
    assert result.returncode == 1
    assert len(result.stderr.splitlines()) == sum(NOT_COMPUTED.values())
    summary = json.loads(result.stdout)[-1]["summary"]
    counts = {
        entry["published_rule"]: (entry["reproduced"], entry["compared"], len(entry["not_computed"]))
        for entry in summary["labels"]
    }
    assert counts == {
        **{label: (*counted, 0) for label, counted in REPRODUCED.items()},
        **{label: (0, 0, files) for label, files in NOT_COMPUTED.items()},
    }
    [differing] = [entry["differ"] for entry in summary["labels"] if entry["differ"]]
    assert differing == [str(OFFICIAL / LAS)]
