"""For many files compared at once: by the rule each file says decided it,
how many of the published selections the chosen rule reproduces."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any

from rich.table import Table
from rich.text import Text

from quorin.terminal_text import escaped

# How a file without a META rule is shown among the labels.
NO_LABEL = "no rule"


@dataclass
class _Label:
    reproduced: int = 0
    differ: list[str] = field(default_factory=list)
    # Files with no selected column to compare with.
    unselected: list[str] = field(default_factory=list)
    # Files the rule could not be applied to.
    not_computed: list[str] = field(default_factory=list)

    @property
    def compared(self) -> int:
        return self.reproduced + len(self.differ)


@dataclass
class Summary:
    rule: str
    labels: dict[str | None, _Label] = field(default_factory=dict)
    unreadable: list[str] = field(default_factory=list)

    def _label(self, label: str | None) -> _Label:
        return self.labels.setdefault(label, _Label())

    def add_compared(self, file: str, label: str | None, reproduced: bool | None) -> None:
        """A computed outcome; `reproduced` None when there was nothing to compare."""
        entry = self._label(label)
        if reproduced is None:
            entry.unselected.append(file)
        elif reproduced:
            entry.reproduced += 1
        else:
            entry.differ.append(file)

    def add_not_computed(self, file: str, label: str | None) -> None:
        self._label(label).not_computed.append(file)

    def add_unreadable(self, file: str) -> None:
        self.unreadable.append(file)

    def _in_order(self) -> list[tuple[str | None, _Label]]:
        return sorted(self.labels.items(), key=lambda item: (item[0] is None, item[0] or ""))

    def data(self) -> dict[str, Any]:
        return {
            "rule": self.rule,
            "labels": [
                {
                    "published_rule": label,
                    "compared": entry.compared,
                    "reproduced": entry.reproduced,
                    "differ": entry.differ,
                    "no_selected_column": entry.unselected,
                    "not_computed": entry.not_computed,
                }
                for label, entry in self._in_order()
            ],
            "unreadable": self.unreadable,
        }

    def table(self) -> Table:
        table = Table(
            title=f"Published selections reproduced by --rule {self.rule}", title_justify="left"
        )
        names = [escaped(label or NO_LABEL) for label in self.labels]
        # Labels stay whole; in a narrow terminal the headers wrap instead.
        table.add_column("Published rule", no_wrap=True, min_width=max(map(len, names), default=0))
        for header in ("Compared", "Reproduced", "Differ", "Not computed"):
            table.add_column(header, justify="right")
        for label, entry in self._in_order():
            table.add_row(
                Text(escaped(label or NO_LABEL)),
                str(entry.compared),
                str(entry.reproduced),
                str(len(entry.differ)),
                str(len(entry.not_computed)),
            )
        return table

    def files(self) -> list[str]:
        """One line for each file that differs or could not be compared."""
        lines: list[str] = []
        for label, entry in self._in_order():
            name = label or NO_LABEL
            lines.extend(f"differs ({name}): {file}" for file in entry.differ)
            lines.extend(f"no selected column ({name}): {file}" for file in entry.unselected)
            lines.extend(f"not computed ({name}): {file}" for file in entry.not_computed)
        lines.extend(f"unreadable: {file}" for file in self.unreadable)
        return lines
