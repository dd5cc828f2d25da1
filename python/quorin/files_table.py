"""One table closing a run over several files: each file's election and
outcome in a row, and with --compare whether the file's selection is
reproduced."""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

from rich.table import Table
from rich.text import Text

from quorin.money import money
from quorin.outcome import Outcome
from quorin.terminal_text import escaped


@dataclass(frozen=True)
class FileSummary:
    file: str
    voters: int
    projects: int
    budget: float
    spent: float
    winners: int
    currency: str
    # True or False with --compare when the file has a selected column.
    reproduced: bool | None

    @classmethod
    def of(cls, path: Path, outcome: Outcome, compare: bool) -> FileSummary:
        election = outcome.election
        differences = outcome.differences() if compare else None
        reproduced = None
        if differences is not None:
            reproduced = not differences.won_not_selected and not differences.selected_not_won
        return cls(
            file=str(path),
            voters=len(election.voters),
            projects=len(election.projects),
            budget=election.total_budget,
            spent=outcome.spent,
            winners=len(outcome.winners),
            currency=election.meta.get("currency", ""),
            reproduced=reproduced,
        )


def summary_table(rows: list[FileSummary], compare: bool) -> Table:
    table = Table(title="Summary", title_justify="left")
    for header in ("File", "Voters", "Projects", "Budget", "Spent", "Winners"):
        table.add_column(header, justify="left" if header == "File" else "right", no_wrap=True)
    if compare:
        table.add_column("Selection reproduced", no_wrap=True)
    for row in rows:
        cells: list[Text | str] = [
            Text(escaped(row.file)),
            f"{row.voters:,}",
            f"{row.projects:,}",
            money(row.budget, escaped(row.currency)),
            money(row.spent, escaped(row.currency)),
            f"{row.winners:,}",
        ]
        if compare:
            cells.append({None: "no selected column", True: "yes", False: "no"}[row.reproduced])
        table.add_row(*cells)
    return table
