"""The report to publish: one self-contained HTML page that opens offline
in any browser, with the election, the winners, the explanation in plain
words, the comparison with the file's selection, and charts. Styles and
charts are inline; the page loads nothing."""

from __future__ import annotations

from pathlib import Path

from jinja2 import Environment, PackageLoader, StrictUndefined, select_autoescape

from quorin import charts
from quorin.money import amount, money
from quorin.narrative import explained_in_words
from quorin.outcome import Outcome
from quorin.rules import RULES
from quorin.payments import replay

# The shortfall chart shows the projects nearest to being bought; the table
# beside it lists them all.
SHORTFALL_CHART_ROWS = 40

_environment = Environment(
    loader=PackageLoader("quorin", "templates"),
    autoescape=select_autoescape(default=True),
    undefined=StrictUndefined,
    trim_blocks=True,
    lstrip_blocks=True,
)
_environment.filters["amount"] = amount


def render_report(outcome: Outcome, source: str, greedy_winners: list[str] | None = None) -> str:
    """The page for `outcome`, which must carry its explanation; `source`
    names the file it was read from. `greedy_winners`, the winners of the
    greedy rule in the order bought, adds a comparison with them: the hook
    for callers that have a greedy outcome to set beside this one."""
    explanation = outcome.explanation
    if explanation is None:
        raise ValueError("the report needs an outcome computed with its explanation")
    election = outcome.election
    currency = election.meta.get("currency", "")
    splits, _ = replay(election, explanation)
    return _environment.get_template("report.html.j2").render(
        source=source,
        title=election.meta.get("description", "") or Path(source).name,
        meta=election.meta,
        currency=currency,
        election=election,
        outcome=outcome,
        rule_title=RULES[outcome.rule].title,
        explanation=explanation,
        words=explained_in_words(outcome, explanation),
        money=lambda value: money(value, currency),
        colour=charts.colour,
        budget_bar=charts.budget_bar(outcome),
        payments_chart=charts.payments_chart(outcome, splits),
        shortfall_chart=charts.shortfall_chart(outcome, explanation, SHORTFALL_CHART_ROWS),
        shortfall_chart_rows=SHORTFALL_CHART_ROWS,
        differences=outcome.differences(),
        greedy=_greedy_comparison(outcome, greedy_winners),
        palette={"full": charts.FULL_PRICE, "last": charts.LAST_MONEY,
                 "short": charts.SHORTFALL, "unspent": charts.UNSPENT},
    )


def _greedy_comparison(outcome: Outcome, greedy_winners: list[str] | None) -> dict[str, list[str]] | None:
    if greedy_winners is None:
        return None
    won = [winner.project for winner in outcome.winners]
    return {
        "winners": greedy_winners,
        "only_here": [project for project in won if project not in greedy_winners],
        "only_greedy": [project for project in greedy_winners if project not in won],
    }


def write_report(path: Path, outcome: Outcome, source: str,
                 greedy_winners: list[str] | None = None) -> None:
    """Writes render_report's page to `path`, in UTF-8."""
    path.write_text(render_report(outcome, source, greedy_winners), encoding="utf-8")
