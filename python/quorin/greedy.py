"""The greedy counts cities use: projects in order of their tally from the
ballots, each funded while it fits into what is left of the budget.

The tally is a project's total utility as the reader gives it: its approvals
on approval and choose-1 ballots, its points on cumulative and scoring
ballots, and on ordinal ballots its positional score, k points for the first
of k projects a voter ranks down to 1 for the last (what the published
`score` columns count).

Money is summed as the file's decimal amounts, exactly, so that a project
costing precisely what is left fits, as it does in the cities' counts.
"""

from __future__ import annotations

from collections.abc import Iterable
from dataclasses import dataclass
from decimal import Decimal

from quorin.pabulib import Election


def money(amount: float) -> Decimal:
    # The reader's floats come from short decimals, which repr gives back.
    return Decimal(repr(amount))


def greedy_order(election: Election) -> list[str]:
    """Projects by tally, highest first; equal tallies cheaper first, then in
    the file's order."""
    tally = election.total_utility
    cost = election.cost
    # sorted is stable: what the key leaves tied stays in the file's order.
    return sorted(election.projects, key=lambda project: (-tally[project], cost[project]))


def fill(
    election: Election,
    order: Iterable[str],
    funded: Iterable[str] = (),
    stop_at_first_misfit: bool = False,
    threshold: Decimal | None = None,
) -> list[str]:
    """`funded`, then the projects of `order` that still fit, in that order.
    A project below `threshold`, or with no support, is passed over; with
    `stop_at_first_misfit` the count ends at the first project that does not
    fit."""
    winners = list(funded)
    left = money(election.total_budget) - sum(map(money, (election.cost[p] for p in winners)))
    chosen = set(winners)
    for project in order:
        tally = election.total_utility[project]
        # A project no ballot supports is funded by no count.
        if project in chosen or tally <= 0:
            continue
        if threshold is not None and tally < threshold:
            continue
        cost = money(election.cost[project])
        if cost <= left:
            winners.append(project)
            chosen.add(project)
            left -= cost
        elif stop_at_first_misfit:
            break
    return winners


@dataclass(frozen=True)
class UnsettledTie:
    """Two projects with the same tally and cost, one funded and one not: the
    file's order alone put the funded one first."""

    funded: str
    passed_over: str
    tally: int
    cost: float

    def __str__(self) -> str:
        return (
            f"projects {self.funded!r} and {self.passed_over!r} tie on tally {self.tally} "
            f"and cost {money(self.cost).normalize():f}; the file's order funds {self.funded!r}"
        )


def unsettled_ties(
    election: Election, winners: Iterable[str], funded_before: Iterable[str] = ()
) -> list[UnsettledTie]:
    """Ties the greedy order cannot settle that decide the outcome: swapping
    two projects of equal tally and cost changes it exactly when one of them
    is funded and the other is not. Projects in `funded_before` were funded before
    the greedy count began, and tie with none."""
    won = set(winners)
    before = set(funded_before)
    first_funded: dict[tuple[int, float], str] = {}
    first_passed: dict[tuple[int, float], str] = {}
    for project in greedy_order(election):
        if project in before:
            continue
        key = (election.total_utility[project], election.cost[project])
        (first_funded if project in won else first_passed).setdefault(key, project)
    return [
        UnsettledTie(first_funded[key], first_passed[key], key[0], key[1])
        for key in first_funded
        if key in first_passed
    ]
