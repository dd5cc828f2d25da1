"""Which projects each rule funds: the module's Equal Shares, the greedy
counts cities use, Equal Shares filled up and compared with the greedy count
as cities' documents describe, and the rule a file says it was decided by.

Equal Shares is always quorinbindings': the fill-up and the comparison start
from its outcome.
"""

from __future__ import annotations

from collections import Counter
from collections.abc import Callable
from dataclasses import dataclass, field, replace
from decimal import Decimal, InvalidOperation

import quorinbindings

from quorin.greedy import UnsettledTie, fill, greedy_order, unsettled_ties
from quorin.pabulib import APPROVAL_TYPES, Election

UTILITIES = ("approval", "cost")
AS_PUBLISHED = "as-published"
THRESHOLD_KEY = "min_project_score_threshold"


class RuleError(ValueError):
    """A rule that cannot be applied to one file's election."""


@dataclass(frozen=True)
class Comparison:
    """How many voters see more of the projects they voted for funded by
    each outcome; the greedy outcome is kept only if more prefer it."""

    prefer_equal_shares: int
    prefer_greedy: int
    kept: str  # "equal shares" or "greedy"


@dataclass(frozen=True)
class Selection:
    winners: list[str]
    ties: list[UnsettledTie] = field(default_factory=list)
    comparison: Comparison | None = None


@dataclass(frozen=True)
class Rule:
    select: Callable[[Election, str], Selection]
    # How tables name it.
    title: str
    # Whether --explain can say why: only the module's own outcomes.
    explainable: bool = False


def valued(election: Election, utilities: str) -> Election:
    """The election as Equal Shares sees it: with `cost`, each supporter of
    a project on an approval ballot values it at its cost."""
    if utilities == "approval":
        return election
    if election.vote_type not in APPROVAL_TYPES:
        raise RuleError(
            f"--utilities cost applies to approval ballots, not {election.vote_type} ballots"
        )
    for project in election.projects:
        if not election.cost[project].is_integer():
            raise RuleError(
                f"--utilities cost needs whole costs, and project {project!r} "
                f"costs {election.cost[project]!r}"
            )
    approvers_utilities = {
        project: [(voter, int(election.cost[project])) for voter, _ in pairs]
        for project, pairs in election.approvers_utilities.items()
    }
    return replace(
        election,
        approvers_utilities=approvers_utilities,
        total_utility={p: sum(u for _, u in pairs) for p, pairs in approvers_utilities.items()},
    )


def _add_one(election: Election, utilities: str) -> Selection:
    return Selection(quorinbindings.equal_shares_add1(*valued(election, utilities).arguments()))


def _fixed(election: Election, utilities: str) -> Selection:
    return Selection(quorinbindings.equal_shares_utils(*valued(election, utilities).arguments()))


def _greedy(election: Election, utilities: str) -> Selection:
    winners = fill(election, greedy_order(election))
    return Selection(winners, unsettled_ties(election, winners))


def _greedy_no_skip(election: Election, utilities: str) -> Selection:
    winners = fill(election, greedy_order(election), stop_at_first_misfit=True)
    return Selection(winners, unsettled_ties(election, winners))


def threshold(election: Election) -> Decimal:
    text = election.meta.get(THRESHOLD_KEY)
    if text is None:
        raise RuleError(f"greedy-threshold needs META {THRESHOLD_KEY}, which the file lacks")
    try:
        value = Decimal(text.strip())
    except InvalidOperation:
        value = Decimal("NaN")
    if not value.is_finite():
        raise RuleError(f"META {THRESHOLD_KEY} {text!r} is not a number")
    return value


def _greedy_threshold(election: Election, utilities: str) -> Selection:
    winners = fill(election, greedy_order(election), threshold=threshold(election))
    return Selection(winners, unsettled_ties(election, winners))


def _add_one_greedy(election: Election, utilities: str) -> Selection:
    equal_shares = _add_one(election, utilities).winners
    winners = fill(election, greedy_order(election), funded=equal_shares)
    return Selection(winners, unsettled_ties(election, winners, funded_before=equal_shares))


def _prefer(election: Election, first: list[str], second: list[str]) -> tuple[int, int]:
    """How many voters see more of the projects they voted for funded by
    `first`, and how many by `second`."""
    gain: Counter[str] = Counter()
    for project in set(first) - set(second):
        gain.update(voter for voter, _ in election.approvers_utilities[project])
    for project in set(second) - set(first):
        gain.subtract(voter for voter, _ in election.approvers_utilities[project])
    return (
        sum(1 for more in gain.values() if more > 0),
        sum(1 for more in gain.values() if more < 0),
    )


def _add_one_comparison(election: Election, utilities: str) -> Selection:
    equal_shares = _add_one_greedy(election, utilities)
    greedy = _greedy(election, utilities)
    prefer_equal_shares, prefer_greedy = _prefer(election, equal_shares.winners, greedy.winners)
    # A tie keeps Equal Shares: the greedy outcome replaces it only when a
    # majority of the voters with a preference want it.
    kept = greedy if prefer_greedy > prefer_equal_shares else equal_shares
    comparison = Comparison(
        prefer_equal_shares, prefer_greedy, "greedy" if kept is greedy else "equal shares"
    )
    return replace(kept, comparison=comparison)


RULES = {
    "add-one": Rule(_add_one, "Equal Shares with add-one completion", explainable=True),
    "fixed": Rule(_fixed, "Equal Shares with the fixed budget", explainable=True),
    "greedy": Rule(_greedy, "the greedy count, passing over what does not fit"),
    "greedy-no-skip": Rule(_greedy_no_skip, "the greedy count, stopping at what does not fit"),
    "greedy-threshold": Rule(
        _greedy_threshold, "the greedy count of the projects reaching the threshold"
    ),
    "add-one-greedy": Rule(
        _add_one_greedy, "Equal Shares with add-one completion, filled up by the greedy count"
    ),
    "add-one-comparison": Rule(
        _add_one_comparison,
        "Equal Shares with add-one completion and fill-up, or the greedy count if more "
        "voters prefer it",
    ),
}

# One line each for --help and the README.
DESCRIPTIONS = {
    "add-one": "Equal Shares completed by add-one (the default)",
    "fixed": "Equal Shares with the real budget only",
    "greedy": "projects by tally, each funded if it still fits, else passed over",
    "greedy-no-skip": "projects by tally, counting stops at the first that does not fit",
    "greedy-threshold": f"greedy, among projects whose tally reaches META {THRESHOLD_KEY}",
    "add-one-greedy": "add-one, then what is left filled up in the greedy order",
    "add-one-comparison": "add-one-greedy, or greedy if more voters see more of their "
    "projects funded by it (a tie keeps add-one-greedy)",
    AS_PUBLISHED: "for each file, the rule its META rule names",
}

# The META `rule` labels of published files, and the rule each names.
PUBLISHED_RULES = {
    "greedy": "greedy",
    "greedy-no-skip": "greedy-no-skip",
    "greedy-threshold": "greedy-threshold",
    "equalshares": "fixed",
    "equalshares/add1": "add-one",
    "equalshares/add1-comparison": "add-one-comparison",
}
# Labels whose rules the files give only in prose, or not at all.
PROSE_RULES = ("greedy-custom", "greedy-exclusive", "unknown")


def published_rule(election: Election) -> str | None:
    label = election.meta.get("rule")
    return None if label is None else label.strip()


def applied_rule(election: Election, requested: str) -> str:
    """The rule to apply: `requested`, or for as-published the one the file's
    META `rule` names. Raises RuleError when the file names none that can be
    followed from the file alone."""
    if requested != AS_PUBLISHED:
        return requested
    label = published_rule(election)
    if label is None:
        raise RuleError("META names no rule to follow as published")
    if label in PROSE_RULES:
        raise RuleError(
            f"META rule {label!r} is not one the file alone describes; choose a rule with --rule"
        )
    if label not in PUBLISHED_RULES:
        raise RuleError(f"META rule {label!r} is not a rule quorin knows")
    return PUBLISHED_RULES[label]
