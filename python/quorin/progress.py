"""Progress on a terminal's stderr while quorin works; nothing on a pipe or
in a file, so redirected output stays clean."""

from __future__ import annotations

import threading
from collections.abc import Iterator
from contextlib import contextmanager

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


@contextmanager
def shown_after(progress: Progress, seconds: float) -> Iterator[Progress]:
    """Shows `progress` once `seconds` have passed, until the block ends."""
    lock = threading.Lock()
    ended = False

    def start() -> None:
        with lock:
            if not ended:
                progress.start()

    timer = threading.Timer(seconds, start)
    timer.daemon = True
    if seconds > 0:
        timer.start()
    else:
        start()
    try:
        yield progress
    finally:
        timer.cancel()
        with lock:
            ended = True
            progress.stop()
