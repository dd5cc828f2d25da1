"""Why an outcome is what it is: for each winner the step it was bought in
and what its supporters paid, for each other project why it was not bought
and how far short it fell, and for the add-one completion the first run at
the budget's own share, the raised share whose run was kept, and why the
completion stopped.

The facts come from the rule itself: quorin._explanation reruns the rule's
own run loop at the budget of the outcome and records what happens.
"""

from __future__ import annotations

from dataclasses import dataclass

import quorinbindings

from quorin import _explanation
from quorin.pabulib import Election

STOPS = {
    "exhaustive": "no project fits any more",
    "overshoot": "the next outcome overshoots the budget",
    "settled": "the outcome can no longer change",
}
REASONS = {
    "never affordable": "never affordable by its supporters' shares",
    "outbid": "affordable, but outbid until its supporters' money was spent elsewhere",
    "unpayable": "affordable, but its supporters could not share its cost equally",
    "no supporters": "nobody supports it",
    "no cost": "its cost is not positive, so the rule never buys it",
}


@dataclass(frozen=True)
class Purchase:
    step: int
    # What each supporter was asked per point of utility it gives the
    # project; those who had less left paid all they had left.
    price_per_point: float
    supporters_paying: int
    paid_all_they_had_left: int
    # Adds up to the project's cost.
    paid_by_supporters: float


@dataclass(frozen=True)
class NotBought:
    project: str
    reason: str  # a key of REASONS
    cost: float
    supporters: int
    # Money of the share of the run explained that its supporters still had
    # when that run ended. Voters support several projects, so these sums
    # overlap and do not add up across projects.
    supporters_money_left: float

    @property
    def reason_text(self) -> str:
        return REASONS[self.reason]

    @property
    def short_by(self) -> float:
        """How much its supporters' money fell short of its cost."""
        return max(self.cost - self.supporters_money_left, 0.0)


@dataclass(frozen=True)
class FirstRun:
    """Equal Shares at the budget's own share, before any raise."""

    winners: list[str]
    cost: float


@dataclass(frozen=True)
class Explanation:
    voters: int
    # The budget divided among the voters.
    budget_share: float
    # The per-voter share of the run explained: for the add-one rule, the
    # raised share whose outcome was kept; for the fixed budget, budget_share.
    share: float
    # For the add-one rule, a key of STOPS; None for the fixed budget.
    stop: str | None
    # For the add-one rule, the run the completion started from.
    first_run: FirstRun | None
    purchases: dict[str, Purchase]
    not_bought: list[NotBought]

    @property
    def stop_text(self) -> str | None:
        return None if self.stop is None else STOPS[self.stop]

    @property
    def handed_out(self) -> float:
        """All the money of the run explained: its share for every voter."""
        return self.share * self.voters

    @property
    def paid(self) -> float:
        return sum(purchase.paid_by_supporters for purchase in self.purchases.values())

    @property
    def raised(self) -> bool:
        return self.share > self.budget_share


def explain(election: Election, add_one: bool) -> tuple[list[str], Explanation]:
    """The module's outcome of `election` (add-one or fixed budget) and its
    explanation, from one computation of it."""
    arguments = election.arguments()
    facts = _explanation.explain(arguments, add_one)
    winners = [entry["project"] for entry in facts["winners"]]
    purchases = {
        entry["project"]: Purchase(
            step=entry["round"],
            price_per_point=entry["price"],
            supporters_paying=entry["payers"],
            paid_all_they_had_left=entry["paid_all_held"],
            paid_by_supporters=entry["paid"],
        )
        for entry in facts["winners"]
    }
    in_the_running = {entry["project"]: entry for entry in facts["others"]}
    not_bought = []
    for project in dict.fromkeys(election.projects):
        if project in purchases:
            continue
        cost = election.cost[project]
        supporters = len(election.approvers_utilities.get(project, ()))
        if project in in_the_running:
            entry = in_the_running[project]
            not_bought.append(
                NotBought(project, entry["reason"], cost, supporters, entry["held_at_end"])
            )
        else:
            reason = "no cost" if not cost > 0 else "no supporters"
            not_bought.append(NotBought(project, reason, cost, supporters, 0.0))
    first_run = None
    if add_one:
        first = quorinbindings.equal_shares_utils(*arguments)
        first_run = FirstRun(first, sum(election.cost[project] for project in first))
    voters = len(election.voters)
    return winners, Explanation(
        voters=voters,
        budget_share=election.total_budget / voters if voters else 0.0,
        share=facts["share"],
        stop=facts["stop"],
        first_run=first_run,
        purchases=purchases,
        not_bought=not_bought,
    )
