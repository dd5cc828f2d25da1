"""quorin's functions for Python callers, by keyword: read an election,
compute its outcome by a named rule, explain the outcome, and publish it.

    import quorin

    election = quorin.read_election("examples/riverside.pb")
    result = quorin.outcome(election, rule="add-one", explained=True)
    for winner in result.winners:
        print(winner.position, winner.project, winner.cost)
    print("\\n".join(quorin.in_words(result)))
    quorin.write_html_report(result, "riverside.html")
"""

from __future__ import annotations

import os
from pathlib import Path

from quorin.explanation import Explanation
from quorin.html_report import render_report, write_report
from quorin.narrative import explained_in_words
from quorin.outcome import RULES, Outcome, compute_outcome
from quorin.pabulib import Election


def outcome(election: Election, *, rule: str = "add-one", explained: bool = False) -> Outcome:
    """The outcome of `election` by `rule`.

    rule: "add-one" (Equal Shares, its share then raised while the outcome
        still fits the budget) or "fixed" (Equal Shares with the budget
        alone).
    explained: also compute why, as Outcome.explanation (see explain).

    Outcome.winners are the winners in the order bought; Outcome.spent and
    Outcome.left what they cost and what remains of the budget;
    Outcome.differences() compares them with the file's selected projects.
    """
    if rule not in RULES:
        raise ValueError(f"unknown rule {rule!r}; the rules are {', '.join(RULES)}")
    return compute_outcome(election, rule, explained)


def explain(election: Election, *, rule: str = "add-one") -> Explanation:
    """Why the outcome of `election` by `rule` is what it is.

    Its figures are those of the run it explains, for the add-one rule the
    run at the raised share whose outcome was kept: Explanation.share is
    that run's share per voter and Explanation.budget_share the budget's
    own; Explanation.purchases says how each winner was paid, by project
    id; Explanation.not_bought why each other project was not bought, with
    its supporters' money left and how far short it fell.
    """
    explanation = outcome(election, rule=rule, explained=True).explanation
    assert explanation is not None
    return explanation


def _explanation(explained: Outcome) -> Explanation:
    if explained.explanation is None:
        raise ValueError("the outcome was computed without its explanation: pass explained=True")
    return explained.explanation


def in_words(explained: Outcome) -> list[str]:
    """The explanation of an outcome computed with explained=True in plain
    words, every figure with its currency; one string per paragraph."""
    return explained_in_words(explained, _explanation(explained))


def html_report(explained: Outcome, *, source: str = "") -> str:
    """The self-contained HTML page that publishes an outcome computed with
    explained=True; `source` names the file it was read from."""
    _explanation(explained)
    return render_report(explained, source)


def write_html_report(explained: Outcome, path: str | os.PathLike[str], *, source: str = "") -> None:
    """Writes html_report's page to `path`, in UTF-8."""
    _explanation(explained)
    write_report(Path(path), explained, source)
