"""The explanation of an outcome in plain words, for the terminal and the
published report alike: how the budget became a share per voter, what
Equal Shares buys with it, how the add-one completion raised it, and whose
money the amounts of the explanation are. Every figure carries its currency
and can be checked against another on the page."""

from __future__ import annotations

from quorin.explanation import Explanation
from quorin.money import money
from quorin.outcome import Outcome


def _projects(count: int) -> str:
    return f"{count:,} project" if count == 1 else f"{count:,} projects"


def explained_in_words(outcome: Outcome, explanation: Explanation) -> list[str]:
    """The explanation as a few sentences, the amounts of the run explained
    last; one string per paragraph."""
    election = outcome.election
    currency = election.meta.get("currency", "")
    if explanation.voters == 0:
        return ["Nobody voted, so Equal Shares buys nothing."]
    budget_share = money(explanation.budget_share, currency)
    opening = (
        f"The budget of {money(election.total_budget, currency)} gives each of the "
        f"{explanation.voters:,} voters {budget_share}."
    )
    share = money(explanation.share, currency)
    first = explanation.first_run
    if first is None:
        bought = (
            f"Equal Shares with {budget_share} per voter buys {_projects(len(outcome.winners))} "
            f"for {money(outcome.spent, currency)}, leaving {money(outcome.left, currency)} "
            "of the budget unused."
        )
        return [f"{opening} {bought}", _amounts_below(explanation, outcome, currency)]
    bought = (
        f"Equal Shares with {budget_share} per voter buys {_projects(len(first.winners))} for "
        f"{money(first.cost, currency)}, leaving "
        f"{money(election.total_budget - first.cost, currency)} of the budget unused."
    )
    if explanation.raised:
        unit = f"one {currency}" if currency else "one unit of money"
        completion = (
            f"To use the rest, the share was raised step by step, {unit} per voter at a time. "
            f"At {share} per voter ({money(explanation.handed_out, currency)} in all), Equal "
            f"Shares buys {_projects(len(outcome.winners))} for "
            f"{money(outcome.spent, currency)}: that still fits in the budget, so this outcome "
            f"is kept. The raising stopped there because {explanation.stop_text}."
        )
    else:
        completion = (
            f"Raising the share would not use more of the budget, because "
            f"{explanation.stop_text}, so this outcome is kept."
        )
    return [f"{opening} {bought}", completion, _amounts_below(explanation, outcome, currency)]


def _amounts_below(explanation: Explanation, outcome: Outcome, currency: str) -> str:
    share = money(explanation.share, currency)
    paid = money(explanation.paid, currency)
    unused = money(explanation.handed_out - explanation.paid, currency)
    text = (
        f"The amounts below are those of that run. Every voter starts it with {share}; "
        f"the winners' supporters pay {paid} in all, exactly what the winners cost, and "
        f"{unused} of that run's money stays with the voters."
    )
    if explanation.raised:
        text += (
            f" What the supporters of a project not bought still have is money of the raised "
            f"share of {share} per voter, not of the budget, of which "
            f"{money(outcome.left, currency)} is left."
        )
    return text

