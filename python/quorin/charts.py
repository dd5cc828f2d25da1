"""Charts for the published report, drawn as inline SVG so that the page
needs nothing but itself: the budget split among the winners, each
winner's cost split by how its supporters paid, and the projects not
bought against how far short they fell."""

from __future__ import annotations

from markupsafe import Markup, escape

from quorin.explanation import Explanation
from quorin.money import money
from quorin.outcome import Outcome
from quorin.payments import Split

# Colours told apart by people with the common colour blindnesses
# (Okabe and Ito's palette), cycled over the winners.
PALETTE = ("#0072B2", "#E69F00", "#009E73", "#CC79A7", "#56B4E9", "#D55E00", "#F0E442", "#000000")
UNSPENT = "#d9d9d9"
FULL_PRICE = "#0072B2"
LAST_MONEY = "#E69F00"
SHORTFALL = "#D55E00"
WIDTH = 800
# Where bars start in the charts with a label column.
LABEL_WIDTH = 260
ROW_HEIGHT = 26


def colour(position: int) -> str:
    """The colour of the winner bought `position`th (from 1)."""
    return PALETTE[(position - 1) % len(PALETTE)]


def _svg(height: int, label: str, body: list[str]) -> Markup:
    return Markup(
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {WIDTH} {height}" '
        f'width="100%" role="img" aria-label="{escape(label)}">' + "".join(body) + "</svg>"
    )


def _rect(x: float, y: float, width: float, height: int, fill: str, title: str) -> str:
    return (
        f'<rect x="{x:.2f}" y="{y}" width="{max(width, 0):.2f}" height="{height}" fill="{fill}">'
        f"<title>{escape(title)}</title></rect>"
    )


def _label(x: float, y: float, text: str, anchor: str = "start") -> str:
    return f'<text x="{x:.2f}" y="{y}" text-anchor="{anchor}" font-size="13">{escape(text)}</text>'


def _shortened(text: str, limit: int = 32) -> str:
    return text if len(text) <= limit else text[: limit - 1] + "…"


def budget_bar(outcome: Outcome) -> Markup:
    """The budget as one bar, a piece for each winner in its colour and the
    rest in grey."""
    election = outcome.election
    currency = election.meta.get("currency", "")
    budget = max(election.total_budget, outcome.spent)
    scale = WIDTH / budget if budget > 0 else 0.0
    body = []
    x = 0.0
    for winner in outcome.winners:
        width = winner.cost * scale
        title = f"{winner.project} {winner.name}: {money(winner.cost, currency)}"
        body.append(_rect(x, 0, width, 40, colour(winner.position), title))
        x += width
    body.append(_rect(x, 0, WIDTH - x, 40, UNSPENT, f"Left: {money(outcome.left, currency)}"))
    body.append(_label(0, 60, "0"))
    body.append(_label(WIDTH, 60, money(election.total_budget, currency), anchor="end"))
    return _svg(66, "The budget split among the winners", body)


def payments_chart(outcome: Outcome, splits: dict[str, Split]) -> Markup:
    """Each winner's cost as a bar: what supporters paid at the full price,
    then what those with less left paid with their last money."""
    currency = outcome.election.meta.get("currency", "")
    largest = max((winner.cost for winner in outcome.winners), default=0.0)
    scale = (WIDTH - LABEL_WIDTH) / largest if largest > 0 else 0.0
    body = []
    for row, winner in enumerate(outcome.winners):
        y = row * ROW_HEIGHT
        split = splits[winner.project]
        body.append(_label(0, y + 17, _shortened(f"{winner.project} {winner.name}")))
        full = split.paid_full_price * scale
        body.append(_rect(LABEL_WIDTH, y + 4, full, ROW_HEIGHT - 8, FULL_PRICE,
                          f"Paid at the full price: {money(split.paid_full_price, currency)}"))
        body.append(_rect(LABEL_WIDTH + full, y + 4, split.paid_all_they_had * scale,
                          ROW_HEIGHT - 8, LAST_MONEY,
                          f"Paid by {split.emptied:,} supporters with all they had left: "
                          f"{money(split.paid_all_they_had, currency)}"))
    return _svg(max(len(outcome.winners), 1) * ROW_HEIGHT, "What each winner's supporters paid", body)


def shortfall_chart(outcome: Outcome, explanation: Explanation, limit: int) -> Markup:
    """The projects not bought that someone supports, nearest to being
    bought first, at most `limit`: each one's cost as a bar, filled as far
    as its supporters' money left reaches, the rest marking the shortfall."""
    election = outcome.election
    currency = election.meta.get("currency", "")
    shown = sorted(
        (project for project in explanation.not_bought if project.supporters and project.cost > 0),
        key=lambda project: project.short_by,
    )[:limit]
    largest = max((project.cost for project in shown), default=0.0)
    scale = (WIDTH - LABEL_WIDTH) / largest if largest > 0 else 0.0
    body = []
    for row, project in enumerate(shown):
        y = row * ROW_HEIGHT
        name = election.names[project.project]
        held = min(project.supporters_money_left, project.cost)
        body.append(_label(0, y + 17, _shortened(f"{project.project} {name}")))
        body.append(_rect(LABEL_WIDTH, y + 4, held * scale, ROW_HEIGHT - 8, FULL_PRICE,
                          f"Its supporters' money left: {money(project.supporters_money_left, currency)}"))
        body.append(_rect(LABEL_WIDTH + held * scale, y + 4, project.short_by * scale,
                          ROW_HEIGHT - 8, SHORTFALL,
                          f"Short by {money(project.short_by, currency)} of "
                          f"{money(project.cost, currency)}"))
    return _svg(max(len(shown), 1) * ROW_HEIGHT, "Projects not bought, and how far short they fell", body)
