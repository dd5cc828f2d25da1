"""An outcome shown to people (rich tables) or to programs (JSON-ready data)."""

from __future__ import annotations

from dataclasses import fields
from pathlib import Path
from typing import Any

from rich.console import Console, Group, JustifyMethod, RenderableType
from rich.table import Table
from rich.text import Text

from quorin.explanation import Explanation
from quorin.money import amount, money
from quorin.narrative import explained_in_words
from quorin.outcome import Outcome
from quorin.rules import RULES
from quorin.terminal_text import escaped

# The JSON names of fields that are named otherwise in the dataclasses.
JSON_NAMES = {"project": "id"}


def _one_line(text: str, style: str = "") -> Text:
    return Text(escaped(text), style=style, no_wrap=True, overflow="ellipsis")


def _id(project: str) -> Text:
    return Text(escaped(project))


def _table(title: str, columns: list[tuple[str, JustifyMethod]]) -> Table:
    """Only the Name column may wrap, so only names give way to a narrow
    terminal; their cells are single-line, so they shorten instead."""
    table = Table(title=title, title_justify="left")
    for header, justify in columns:
        table.add_column(header, justify=justify, no_wrap=header != "Name")
    return table


def print_outcome(console: Console, path: Path, outcome: Outcome, compare: bool) -> None:
    console.print(outcome_view(path, outcome, compare))


def outcome_view(path: Path, outcome: Outcome, compare: bool) -> RenderableType:
    """The outcome as people see it. It is laid out only when printed, to the
    console's width, so it can be made in another process and printed here."""
    election = outcome.election
    currency = escaped(election.meta.get("currency", ""))
    parts: list[RenderableType] = [_one_line(str(path), style="bold")]
    description = election.meta.get("description", "")
    if description:
        parts.append(_one_line(description, style="dim"))
    published = outcome.published_rule
    parts.append(
        Text(
            f"{election.vote_type} ballots · {len(election.voters):,} voters · "
            f"{len(election.projects):,} projects"
            + (f" · published rule {published}" if published is not None else ""),
            style="dim",
        )
    )

    explanation = outcome.explanation
    table = _table(
        f"Winners by {RULES[outcome.rule].title}",
        [
            ("#", "right"),
            ("Project", "left"),
            ("Name", "left"),
            (f"Cost {currency}".strip(), "right"),
            ("Supporters", "right"),
            ("Running total", "right"),
        ],
    )
    for winner in outcome.winners:
        table.add_row(
            str(winner.position),
            _id(winner.project),
            _one_line(winner.name),
            amount(winner.cost),
            f"{winner.supporters:,}",
            amount(winner.running_total),
        )
    parts.append(table)
    if explanation is not None:
        parts.extend(Text(escaped(paragraph)) for paragraph in explained_in_words(outcome, explanation))
        parts.append(_purchases_view(outcome, explanation, currency))
        parts.append(_not_bought_view(outcome, explanation, currency))

    summary = Table.grid(padding=(0, 1))
    summary.add_column(min_width=8)
    summary.add_column(justify="right")
    summary.add_column()
    summary.add_row("Budget", amount(election.total_budget), currency)
    summary.add_row("Spent", amount(outcome.spent), currency)
    summary.add_row("Left", amount(outcome.left), currency)
    summary.add_row("Winners", str(len(outcome.winners)))
    parts.append(summary)

    comparison = outcome.comparison
    if comparison is not None:
        parts.append(
            Text(
                f"Kept the {comparison.kept} outcome: {comparison.prefer_equal_shares:,} voters "
                f"see more of their projects funded by Equal Shares, "
                f"{comparison.prefer_greedy:,} by the greedy count"
            )
        )
    if compare:
        parts.append(_differences_view(outcome))
    parts.append(Text())
    return Group(*parts)


def _purchases_view(outcome: Outcome, explanation: Explanation, currency: str) -> RenderableType:
    table = _table(
        f"How the winners were paid, at {money(explanation.share, currency)} per voter",
        # Headings of two lines keep the table narrow enough for a terminal.
        [("Project", "left"), ("Step", "right"), (f"Cost\n{currency}".strip(), "right"),
         (f"Price per\npoint {currency}".strip(), "right"), ("Supporters\npaying", "right"),
         ("Paid all\nthey had", "right"), (f"Supporters\npaid {currency}".strip(), "right")],
    )
    # The totals show the payments adding up to the cost of the winners.
    table.show_footer = True
    table.columns[0].footer = "Total"
    table.columns[2].footer = amount(outcome.spent)
    table.columns[6].footer = amount(explanation.paid)
    for winner in outcome.winners:
        purchase = explanation.purchases[winner.project]
        table.add_row(
            _id(winner.project),
            str(purchase.step),
            amount(winner.cost),
            amount(purchase.price_per_point),
            f"{purchase.supporters_paying:,}",
            f"{purchase.paid_all_they_had_left:,}",
            amount(purchase.paid_by_supporters),
        )
    return table


def _not_bought_view(outcome: Outcome, explanation: Explanation, currency: str) -> RenderableType:
    election = outcome.election
    table = _table(
        "Not bought: its supporters' money left at the end of that run, and how far short "
        "of the cost it fell",
        [("Project", "left"), ("Name", "left"), (f"Cost\n{currency}".strip(), "right"),
         ("Supporters", "right"), (f"Their money\nleft {currency}".strip(), "right"),
         (f"Short by\n{currency}".strip(), "right"), ("Why not bought", "left")],
    )
    # The reasons are sentences: they wrap rather than shorten.
    table.columns[6].no_wrap = False
    table.caption = (
        "Voters support several projects, so the money left of different projects overlaps "
        "and does not add up."
    )
    table.caption_justify = "left"
    for project in explanation.not_bought:
        table.add_row(
            _id(project.project),
            _one_line(election.names[project.project]),
            amount(project.cost),
            f"{project.supporters:,}",
            amount(project.supporters_money_left),
            amount(project.short_by),
            project.reason_text,
        )
    return table


def _differences_view(outcome: Outcome) -> RenderableType:
    differences = outcome.differences()
    if differences is None:
        return Text("The file has no selected column to compare with.")
    if not differences.won_not_selected and not differences.selected_not_won:
        return Text("The winners are exactly the file's selected projects.")
    election = outcome.election
    table = _table(
        "Differences from the file's selected projects",
        [("Project", "left"), ("Name", "left"), ("Status", "left"), ("Cost", "right")],
    )
    for status, projects in (
        ("won, not selected", differences.won_not_selected),
        ("selected, not won", differences.selected_not_won),
    ):
        for project in projects:
            table.add_row(
                _id(project),
                _one_line(election.names[project]),
                status,
                amount(election.cost[project]),
            )
    return table


def _data(instance: Any) -> dict[str, Any]:
    """A dataclass's fields by their JSON names, in the order declared."""
    return {JSON_NAMES.get(f.name, f.name): getattr(instance, f.name) for f in fields(instance)}


def _explanation_data(outcome: Outcome, explanation: Explanation) -> dict[str, Any]:
    """The figures the plain-words explanation states, under its words."""
    first = explanation.first_run
    return {
        "words": explained_in_words(outcome, explanation),
        "budget_share_per_voter": explanation.budget_share,
        "first_run": None if first is None else {"winners": first.winners, "cost": first.cost},
        "share_per_voter": explanation.share,
        "share_raised": explanation.raised,
        "money_handed_out": explanation.handed_out,
        "paid_by_supporters": explanation.paid,
        "money_left_with_voters": explanation.handed_out - explanation.paid,
        "stopped": explanation.stop,
    }


def outcome_data(path: Path, outcome: Outcome, compare: bool) -> dict[str, Any]:
    election = outcome.election
    data: dict[str, Any] = {
        "file": str(path),
        "description": election.meta.get("description", ""),
        "vote_type": election.vote_type,
        "voters": len(election.voters),
        "projects": len(election.projects),
        "rule": outcome.rule,
        "published_rule": outcome.published_rule,
        "budget": election.total_budget,
        "spent": outcome.spent,
        "left": outcome.left,
        "winners": [_data(winner) for winner in outcome.winners],
    }
    if outcome.comparison is not None:
        data["comparison"] = _data(outcome.comparison)
    explanation = outcome.explanation
    if explanation is not None:
        data["explanation"] = _explanation_data(outcome, explanation)
        for winner in data["winners"]:
            winner.update(_data(explanation.purchases[winner["id"]]))
        # The id and the file's name, then the rest of the project's fields;
        # repeating the id there leaves it first.
        data["not_bought"] = [
            {
                "id": project.project,
                "name": election.names[project.project],
                **_data(project),
                "short_by": project.short_by,
            }
            for project in explanation.not_bought
        ]
    if compare:
        differences = outcome.differences()
        data["differences"] = None if differences is None else _data(differences)
    return data
