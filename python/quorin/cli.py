"""The quorin command: outcomes of .pb elections, as tables or JSON."""

from __future__ import annotations

import argparse
import json
import os
import sys
import textwrap
from collections.abc import Callable, Generator, Sequence
from concurrent.futures import Future
from concurrent.futures.process import BrokenProcessPool
from contextlib import closing
from dataclasses import dataclass, replace
from functools import partial
from pathlib import Path
from typing import Any

from rich.console import Console, RenderableType
from rich.progress import (
    BarColumn,
    MofNCompleteColumn,
    Progress,
    SpinnerColumn,
    TextColumn,
    TimeElapsedColumn,
)

from quorin import __version__
from quorin.command import INTERRUPTED
from quorin.outcome import compute_outcome
from quorin.pabulib import PabulibError, read_election
from quorin.report import outcome_data, outcome_view
from quorin.rules import AS_PUBLISHED, DESCRIPTIONS, RULES, UTILITIES, RuleError, published_rule
from quorin.summary import Summary
from quorin.terminal_text import escaped
from quorin.worker_pool import WorkerPool

FAILED = 1


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="quorin",
        description="Winners of participatory-budgeting elections (.pb files) "
        "by the Method of Equal Shares, or by the greedy counts cities use.",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="rules:\n"
        + "\n".join(f"  {name:<19} {text}" for name, text in DESCRIPTIONS.items()),
    )
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    parser.add_argument(
        "files", nargs="+", metavar="FILE", help="a .pb file, or a folder: all its .pb files"
    )
    parser.add_argument(
        "--rule",
        choices=(*RULES, AS_PUBLISHED),
        default="add-one",
        help="the rule that picks the winners, one of those listed below (default: add-one)",
    )
    parser.add_argument(
        "--utilities",
        choices=UTILITIES,
        default="approval",
        help="what a supporter on an approval ballot gains from a project, for Equal Shares: "
        "approval (default), 1; cost, the project's cost (costs must be whole numbers)",
    )
    parser.add_argument(
        "--compare",
        action="store_true",
        help="also show which winners differ from the file's selected projects; over "
        "several files, end with how many selections the rule reproduces",
    )
    parser.add_argument(
        "--json", action="store_true", help="print a machine-readable result instead of tables"
    )
    parser.add_argument(
        "--explain",
        action="store_true",
        help="also say, for each winner, when it was bought and what its supporters paid, "
        "and for each other project why it was not bought (for add-one and fixed outcomes)",
    )
    cores = os.process_cpu_count() or 1
    parser.add_argument(
        "--jobs",
        type=_jobs,
        default=cores,
        metavar="N",
        help=f"worker processes sharing several files (default: the cores, here {cores}); "
        "the output keeps the files' order",
    )
    return parser


def _jobs(text: str) -> int:
    try:
        jobs = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if jobs < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not at least 1")
    return jobs


def _report(errors: Console, kind: str, message: str) -> None:
    # One line however long, so that logs and grep keep it whole; the paths
    # and file contents in it must not steer the terminal.
    errors.print(f"quorin: {kind}: {escaped(message)}", soft_wrap=True)


def _report_error(errors: Console, message: str) -> None:
    _report(errors, "error", message)


@dataclass(frozen=True)
class _Examined:
    """What one file gives, small enough to come back from a worker process."""

    file: str
    warnings: tuple[str, ...] = ()
    error: str | None = None
    # Whether the file was read, and the rule its META names.
    read: bool = False
    published_rule: str | None = None
    # Whether the winners are the file's selection; None if it records none.
    reproduced: bool | None = None
    # The outcome as JSON, or what print lays out for the tables.
    json_text: str | None = None
    view: RenderableType | None = None


def _examine(
    path: Path, rule: str, utilities: str, compare: bool, as_json: bool, explained: bool
) -> _Examined:
    file = str(path)
    try:
        election = read_election(path)
    except PabulibError as error:
        return _Examined(file, error=str(error))
    except OSError as error:
        return _Examined(file, error=f"cannot read {path}: {error.strerror}")
    warnings = tuple(map(str, election.warnings))
    label = published_rule(election)
    try:
        outcome = compute_outcome(election, rule, explained, utilities)
    except RuleError as error:
        return _Examined(file, warnings, f"{path}: {error}", read=True, published_rule=label)
    except ValueError as error:
        # The module refuses what its arithmetic cannot price, naming why.
        return _Examined(file, warnings, f"{path}: the rule cannot decide this election: {error}",
                         read=True, published_rule=label)
    warnings += tuple(f"{path}: {tie}" for tie in outcome.ties)
    examined = _Examined(
        file, warnings, read=True, published_rule=label, reproduced=outcome.reproduces_selection()
    )
    # The ballots stay here: the data and the view hold only what is shown.
    if as_json:
        try:
            # Strict JSON has no infinity or NaN.
            text = json.dumps(outcome_data(path, outcome, compare), ensure_ascii=False, indent=2,
                              allow_nan=False)
        except ValueError:
            return replace(examined, error=f"{path}: the outcome holds a number beyond what JSON "
                           "can write")
        return replace(examined, json_text=text)
    return replace(examined, view=outcome_view(path, outcome, compare))


def _examined_in_order(
    paths: list[Path],
    examine: Callable[[Path], _Examined],
    jobs: int,
    started: Callable[[], None],
    waiting: Callable[[Path], None],
    done: Callable[[], None],
) -> Generator[_Examined]:
    """What each file gives, in the order given; with several jobs, worker
    processes examine the files, `done` telling as each finishes. `started`
    is called once the workers are started, before the first file; Ctrl-C
    while they work raises KeyboardInterrupt here once they are gone."""
    if jobs == 1 or len(paths) < 2:
        started()
        for path in paths:
            waiting(path)
            yield examine(path)
            done()
        return
    with WorkerPool(examine, min(jobs, len(paths))) as pool:
        # Before the progress bar's thread exists: see WorkerPool.
        futures = pool.submit_all(paths)
        started()
        count_done = _call_back(done)
        for future in futures:
            future.add_done_callback(count_done)
        for path, future in zip(paths, futures):
            if pool.interrupted:
                raise KeyboardInterrupt
            waiting(path)
            try:
                examined = future.result()
            except BrokenProcessPool:
                if pool.interrupted:
                    raise KeyboardInterrupt from None
                examined = _Examined(str(path), error=f"{path}: its worker process ended abruptly")
            yield examined
    if pool.interrupted:
        raise KeyboardInterrupt


def _call_back(done: Callable[[], None]) -> Callable[[Future[_Examined]], None]:
    def call(future: Future[_Examined]) -> None:
        if not future.cancelled():
            done()

    return call


def _expand(arguments: list[str], errors: Console) -> tuple[list[Path], bool]:
    """The files named, folders replaced by their .pb files; and whether some
    folder had none."""
    paths: list[Path] = []
    empty_folder = False
    for argument in arguments:
        path = Path(argument)
        if not path.is_dir():
            paths.append(path)
            continue
        # Besides files, what does not exist: a dangling symbolic link or a
        # loop of them fails to read as it does when named on its own.
        found = sorted(p for p in path.glob("*.pb") if p.is_file() or not p.exists())
        if not found:
            _report_error(errors, f"{path}: no .pb files in this folder")
            empty_folder = True
        paths.extend(found)
    return paths, empty_folder


def _run(arguments: argparse.Namespace, output: Console, errors: Console) -> int:
    paths, failed = _expand(arguments.files, errors)
    several = len(paths) > 1 or any(Path(argument).is_dir() for argument in arguments.files)
    results: list[str] = []
    show_progress = several and errors.is_terminal
    progress = Progress(
        SpinnerColumn(),
        TextColumn("{task.description}", markup=False),
        BarColumn(),
        MofNCompleteColumn(),
        TimeElapsedColumn(),
        console=errors,
        transient=True,
        disable=not show_progress,
    )
    # When the bar and the tables share the terminal, the tables go through
    # the bar's console, which prints them above the bar instead of over it.
    tables = progress.console if show_progress and output.is_terminal else output
    examine = partial(
        _examine,
        rule=arguments.rule,
        utilities=arguments.utilities,
        compare=arguments.compare,
        as_json=arguments.json,
        explained=arguments.explain,
    )
    task = progress.add_task("", total=len(paths))
    examined_files = _examined_in_order(
        paths,
        examine,
        arguments.jobs,
        started=progress.start,
        waiting=lambda path: progress.update(task, description=escaped(path.name)),
        done=lambda: progress.advance(task),
    )
    summary = Summary(arguments.rule)
    # Closing it at once on an interrupt or a broken pipe ends the workers.
    with closing(examined_files):
        try:
            for examined in examined_files:
                for warning in examined.warnings:
                    _report(errors, "warning", warning)
                if examined.error is not None:
                    _report_error(errors, examined.error)
                    failed = True
                    # In JSON the file keeps its place, with what went wrong.
                    results.append(_json({"file": examined.file, "error": examined.error}))
                    if examined.read:
                        summary.add_not_computed(examined.file, examined.published_rule)
                    else:
                        summary.add_unreadable(examined.file)
                    continue
                summary.add_compared(examined.file, examined.published_rule, examined.reproduced)
                if examined.json_text is not None:
                    results.append(examined.json_text)
                elif examined.view is not None:
                    tables.print(examined.view)
        finally:
            # Started or not, the bar gives the terminal back.
            progress.stop()
    summarised = arguments.compare and several
    if arguments.json:
        if summarised:
            results.append(_json({"summary": summary.data()}))
        print(_json_list(results))
    elif summarised:
        tables.print(summary.table())
        for line in summary.files():
            tables.print(escaped(line), soft_wrap=True)
    return FAILED if failed else 0


def _json(data: dict[str, Any]) -> str:
    return json.dumps(data, ensure_ascii=False, indent=2, allow_nan=False)


def _json_list(items: list[str]) -> str:
    """The list of the JSON texts `items`, laid out as json.dumps(indent=2)
    lays out a list."""
    if not items:
        return "[]"
    return "[\n" + ",\n".join(textwrap.indent(item, "  ") for item in items) + "\n]"


def main(argv: Sequence[str] | None = None) -> int:
    try:
        arguments = _parser().parse_args(argv)
        # Paths and file contents are plain text, never markup or emoji codes.
        output = Console(markup=False, emoji=False, highlight=False)
        errors = Console(stderr=True, markup=False, emoji=False, highlight=False)
        return _run(arguments, output, errors)
    except KeyboardInterrupt:
        return INTERRUPTED
    except BrokenPipeError:
        # The reader went away (`quorin ... | head`): silence the final flush.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return FAILED
