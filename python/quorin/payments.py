"""What each winner's supporters paid in the run explained, replayed voter
by voter from the prices the rule recorded: every voter starts with the
run's share, and a supporter pays the price times its utility, or all it
has left when that is less. The replay splits each winner's cost between
supporters who paid the full price and those who paid their last money,
and tells what every voter has left at the end."""

from __future__ import annotations

from dataclasses import dataclass

from quorin.explanation import Explanation
from quorin.pabulib import Election


@dataclass(frozen=True)
class Split:
    paid_full_price: float
    paid_all_they_had: float
    # How many supporters had some money, but less than the price asked of them.
    emptied: int


def replay(election: Election, explanation: Explanation) -> tuple[dict[str, Split], dict[str, float]]:
    """Each winner's split of its cost, and each voter's money left at the end."""
    left = dict.fromkeys(election.voters, explanation.share)
    splits = {}
    # Purchases are in the order bought.
    for project, purchase in explanation.purchases.items():
        full = last = 0.0
        emptied = 0
        for voter, utility in election.approvers_utilities[project]:
            asked = purchase.price_per_point * utility
            if asked <= left[voter]:
                full += asked
                left[voter] -= asked
            elif left[voter] > 0:
                last += left[voter]
                left[voter] = 0.0
                emptied += 1
        splits[project] = Split(full, last, emptied)
    return splits, left
