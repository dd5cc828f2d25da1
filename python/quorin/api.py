"""quorin's functions for Python callers, by keyword: read an election,
compute its outcome by a named rule, explain the outcome, and publish it.

    import quorin

    election = quorin.read_election("examples/riverside.pb")
    result = quorin.outcome_of(election, rule="add-one", explained=True)
    for winner in result.winners:
        print(winner.position, winner.project, winner.cost)
    print("\\n".join(quorin.in_words(result)))
    quorin.write_html_report(result, "riverside.html")
"""

from __future__ import annotations

import os
from pathlib import Path

from quorin.explanation import Explanation
from quorin.report_page import render_report, write_report
from quorin.narrative import explained_in_words
from quorin.outcome import Outcome, compute_outcome
from quorin.rules import AS_PUBLISHED, RULES, UTILITIES
from quorin.pabulib import Election


def outcome_of(
    election: Election, *, rule: str = "add-one", explained: bool = False, utilities: str = "approval"
) -> Outcome:
    """The outcome of `election` by `rule`.

    rule: "add-one" (Equal Shares, its share then raised while the outcome
        still fits the budget), "fixed" (Equal Shares with the budget
        alone), one of the greedy counts ("greedy", "greedy-no-skip",
        "greedy-threshold", "add-one-greedy", "add-one-comparison"), or
        "as-published" for the rule the file's META names.
    explained: also compute why, as Outcome.explanation (see explain); only
        the Equal Shares rules "add-one" and "fixed" are explained.
    utilities: what a supporter on an approval ballot gains from a project
        under Equal Shares: "approval", 1; "cost", the project's cost.

    Outcome.winners are the winners in the order bought; Outcome.spent and
    Outcome.left what they cost and what remains of the budget;
    Outcome.differences() compares them with the file's selected projects.
    Raises ValueError for an unknown rule or utilities, or an election the
    rule cannot decide.
    """
    if rule not in RULES and rule != AS_PUBLISHED:
        raise ValueError(f"unknown rule {rule!r}; the rules are {', '.join([*RULES, AS_PUBLISHED])}")
    if utilities not in UTILITIES:
        raise ValueError(f"unknown utilities {utilities!r}; they are {', '.join(UTILITIES)}")
    return compute_outcome(election, rule, explained, utilities)


def explain(election: Election, *, rule: str = "add-one") -> Explanation:
    """Why the outcome of `election` by `rule` is what it is.

    Its figures are those of the run it explains, for the add-one rule the
    run at the raised share whose outcome was kept: Explanation.share is
    that run's share per voter and Explanation.budget_share the budget's
    own; Explanation.purchases says how each winner was paid, by project
    id; Explanation.not_bought why each other project was not bought, with
    its supporters' money left and how far short it fell.
    """
    if rule not in RULES or not RULES[rule].explainable:
        raise ValueError(f"only the Equal Shares rules are explained, not {rule!r}")
    explanation = outcome_of(election, rule=rule, explained=True).explanation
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
