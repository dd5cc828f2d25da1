"""The outcome of an election under one of quorin's rules, with the figures
a reader of the result asks for."""

from __future__ import annotations

from dataclasses import dataclass

from quorin.explanation import Explanation, explain
from quorin.greedy import UnsettledTie
from quorin.pabulib import Election
from quorin.rules import RULES, Comparison, Selection, applied_rule, published_rule, valued


@dataclass(frozen=True)
class Winner:
    position: int
    project: str
    name: str
    cost: float
    # Voters with a positive utility for the project.
    supporters: int
    running_total: float


@dataclass(frozen=True)
class Differences:
    won_not_selected: list[str]
    selected_not_won: list[str]


@dataclass(frozen=True)
class Outcome:
    election: Election
    # The rule applied, never as-published.
    rule: str
    winners: list[Winner]
    explanation: Explanation | None = None
    ties: tuple[UnsettledTie, ...] = ()
    comparison: Comparison | None = None

    @property
    def published_rule(self) -> str | None:
        return published_rule(self.election)

    @property
    def spent(self) -> float:
        return self.winners[-1].running_total if self.winners else 0.0

    @property
    def left(self) -> float:
        return self.election.total_budget - self.spent

    def differences(self) -> Differences | None:
        """How the winners differ from the file's selected projects; None when
        the file does not say which were selected."""
        if self.election.selected is None:
            return None
        # Projects the city paid for outside the budget are no rule's doing.
        outside = set(self.election.funded_outside_budget)
        selected = [p for p in self.election.selected if p not in outside]
        won = [winner.project for winner in self.winners]
        return Differences(
            won_not_selected=[p for p in won if p not in selected],
            selected_not_won=[p for p in selected if p not in won],
        )

    def reproduces_selection(self) -> bool | None:
        """Whether the winners are the file's selection; None if it records none."""
        differences = self.differences()
        if differences is None:
            return None
        return not (differences.won_not_selected or differences.selected_not_won)


def compute_outcome(
    election: Election, rule: str, explained: bool = False, utilities: str = "approval"
) -> Outcome:
    """The outcome of `rule` (as-published: the file's own), with Equal Shares
    valuing projects by `utilities`; explained when `explained` and the rule
    is the module's. Raises RuleError when the rule cannot be applied."""
    rule = applied_rule(election, rule)
    winners: list[Winner] = []
    running_total = 0.0
    if explained and RULES[rule].explainable:
        # The explanation computes the outcome it explains: once is enough.
        projects, explanation = explain(valued(election, utilities), add_one=rule == "add-one")
        selection = Selection(projects)
    else:
        selection = RULES[rule].select(election, utilities)
        projects, explanation = selection.winners, None
    for position, project in enumerate(projects, start=1):
        cost = election.cost[project]
        running_total += cost
        winners.append(
            Winner(
                position=position,
                project=project,
                name=election.names[project],
                cost=cost,
                supporters=len(election.approvers_utilities[project]),
                running_total=running_total,
            )
        )
    return Outcome(
        election=election,
        rule=rule,
        winners=winners,
        explanation=explanation,
        ties=tuple(selection.ties),
        comparison=selection.comparison,
    )
