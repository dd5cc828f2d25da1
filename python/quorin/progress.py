"""Progress on a terminal's stderr while quorin works; nothing on a pipe or
in a file, so redirected output stays clean."""

from __future__ import annotations

import threading

from rich.console import Console
from rich.progress import (
    BarColumn,
    MofNCompleteColumn,
    Progress,
    ProgressColumn,
    SpinnerColumn,
    TextColumn,
    TimeElapsedColumn,
)

# How long one file may take before its progress shows: a quick answer
# should not flash a spinner.
SHOW_AFTER_SECONDS = 1.0


def files_progress(errors: Console, several: bool) -> Progress:
    """For several files, how many are done of all; for one, its name and the
    time it has taken. Disabled unless `errors` is a terminal."""
    columns: list[ProgressColumn] = [SpinnerColumn(), TextColumn("{task.description}", markup=False)]
    if several:
        columns += [BarColumn(), MofNCompleteColumn()]
    columns.append(TimeElapsedColumn())
    return Progress(*columns, console=errors, transient=True, disable=not errors.is_terminal)


class DelayedProgress:
    """Shows `progress` once `seconds` have passed since start(), until
    stop(); the timer's thread starts only with start(), after any worker
    processes, which must not inherit it."""

    def __init__(self, progress: Progress, seconds: float) -> None:
        self._progress = progress
        self._seconds = seconds
        self._lock = threading.Lock()
        self._ended = False
        self._timer: threading.Timer | None = None

    def _show(self) -> None:
        with self._lock:
            if not self._ended:
                self._progress.start()

    def start(self) -> None:
        if self._seconds <= 0:
            self._show()
            return
        self._timer = threading.Timer(self._seconds, self._show)
        self._timer.daemon = True
        self._timer.start()

    def stop(self) -> None:
        if self._timer is not None:
            self._timer.cancel()
        with self._lock:
            self._ended = True
            self._progress.stop()
