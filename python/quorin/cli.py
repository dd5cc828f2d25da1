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

from quorin import __version__
from quorin.command import INTERRUPTED
from quorin.files_table import FileSummary, summary_table
from quorin.report_page import write_report
from quorin.outcome import compute_outcome
from quorin.pabulib import PabulibError, read_election
from quorin.progress import SHOW_AFTER_SECONDS, DelayedProgress, files_progress
from quorin.report import outcome_data, outcome_view
from quorin.rules import AS_PUBLISHED, DESCRIPTIONS, RULES, UTILITIES, RuleError, published_rule
from quorin.summary import Summary
from quorin.terminal_text import escaped
from quorin.worker_pool import WorkerPool

FAILED = 1
# Output that is no terminal is laid out this wide, which no table or name
# reaches: files and pipes get whole lines.
UNCUT_WIDTH = 1_000_000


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
    parser.add_argument(
        "--html",
        type=Path,
        metavar="OUT.html",
        help="also write a self-contained page to publish: the election, the winners, "
        "the explanation, the comparison with the file's selection, and charts",
    )
    parser.add_argument(
        "--width",
        type=_positive,
        metavar="N",
        help="lay tables out N columns wide (default: the terminal's width; "
        "output that is no terminal is never cut)",
    )
    cores = os.process_cpu_count() or 1
    parser.add_argument(
        "--jobs",
        type=_positive,
        default=cores,
        metavar="N",
        help=f"worker processes sharing several files (default: the cores, here {cores}); "
        "the output keeps the files' order",
    )
    return parser


def _positive(text: str) -> int:
    try:
        number = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if number < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not at least 1")
    return number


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
    summary: FileSummary | None = None


def _examine(
    path: Path,
    rule: str,
    utilities: str,
    compare: bool,
    as_json: bool,
    explained: bool,
    html: Path | None,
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
        # The report always explains; the tables and JSON only when asked.
        outcome = compute_outcome(election, rule, explained or html is not None, utilities)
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
    if html is not None:
        if outcome.explanation is None:
            return replace(examined, error=f"{path}: --html reports the Equal Shares rules, "
                           f"add-one and fixed, not {outcome.rule}")
        # Beside the greedy count, as cities decide.
        greedy = RULES["greedy"].select(election, utilities).winners
        try:
            write_report(html, outcome, source=str(path), greedy_winners=greedy)
        except OSError as error:
            return replace(examined, error=f"cannot write {html}: {error.strerror}")
    if not explained:
        outcome = replace(outcome, explanation=None)
    # The ballots stay here: the data, the view and the summary hold only
    # what is shown.
    if as_json:
        try:
            # Strict JSON has no infinity or NaN.
            text = json.dumps(outcome_data(path, outcome, compare), ensure_ascii=False, indent=2,
                              allow_nan=False)
        except ValueError:
            return replace(examined, error=f"{path}: the outcome holds a number beyond what JSON "
                           "can write")
        return replace(examined, json_text=text)
    return replace(
        examined,
        view=outcome_view(path, outcome, compare),
        summary=FileSummary.of(path, outcome, compare),
    )


def _examined_in_order(
    paths: list[Path],
    examine: Callable[[Path], _Examined],
    jobs: int,
    started: Callable[[], None],
    waiting: Callable[[Path], None],
    done: Callable[[], None],
    watched: bool = False,
) -> Generator[_Examined]:
    """What each file gives, in the order given; with several jobs, worker
    processes examine the files, `done` telling as each finishes. `started`
    is called once the workers are started, before the first file; Ctrl-C
    while they work raises KeyboardInterrupt here once they are gone. A
    single file that is `watched` is examined in a worker process too: the
    module holds the interpreter lock through a call, so progress shown
    meanwhile can only move while the call runs in another process."""
    if jobs == 1 or (len(paths) < 2 and not watched):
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
    summaries: list[FileSummary] = []
    show_progress = errors.is_terminal
    progress = files_progress(errors, several)
    # A quick answer for one file should not flash a spinner.
    shown = DelayedProgress(progress, 0 if several else SHOW_AFTER_SECONDS)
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
        html=arguments.html,
    )
    task = progress.add_task("", total=len(paths))
    examined_files = _examined_in_order(
        paths,
        examine,
        arguments.jobs,
        started=shown.start,
        waiting=lambda path: progress.update(task, description=escaped(path.name)),
        done=lambda: progress.advance(task),
        watched=show_progress,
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
                if examined.summary is not None:
                    summaries.append(examined.summary)
        finally:
            # Started or not, the bar gives the terminal back.
            shown.stop()
    if several and summaries:
        tables.print(summary_table(summaries, arguments.compare))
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
        parser = _parser()
        arguments = parser.parse_args(argv)
        if arguments.html is not None and (
            len(arguments.files) > 1 or Path(arguments.files[0]).is_dir()
        ):
            parser.error("--html writes the report of one FILE")
        # Paths and file contents are plain text, never markup or emoji codes.
        output = Console(markup=False, emoji=False, highlight=False, width=arguments.width)
        if arguments.width is None and not output.is_terminal:
            output.width = UNCUT_WIDTH
        # Tables go through this console too while progress shows on a terminal.
        errors = Console(
            stderr=True, markup=False, emoji=False, highlight=False, width=arguments.width
        )
        return _run(arguments, output, errors)
    except KeyboardInterrupt:
        return INTERRUPTED
    except BrokenPipeError:
        # The reader went away (`quorin ... | head`): silence the final flush.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return FAILED
