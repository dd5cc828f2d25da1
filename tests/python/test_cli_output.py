"""Where the command's output goes decides its shape: a pipe or a file gets
whole lines and no progress; a terminal gets progress on stderr once a file
takes long, and tables cut to its width; several files close with a
summary table."""

import os
import pty
import sys

import pytest

from command import EXAMPLE, read_to_end, run, small_election

LONG_NAME = "A very long project name that no narrow terminal could show whole, " * 3
# The command with progress shown at once rather than after a second, so
# that a quick election shows it when it would show at all.
EAGER_PROGRESS = (
    sys.executable,
    "-c",
    "import sys, quorin.progress as progress; progress.SHOW_AFTER_SECONDS = 0; "
    "from quorin.cli import main; sys.exit(main())",
)


@pytest.fixture
def long_named(tmp_path):
    folder = tmp_path / ("a-folder-with-a-long-name-" * 4)
    folder.mkdir()
    path = folder / "election.pb"
    path.write_text(small_election().replace("Bridge lights", LONG_NAME.strip()), encoding="utf-8")
    return path


@pytest.mark.parametrize("explain", [[], ["--explain"]])
def test_a_pipe_gets_whole_paths_and_names_whatever_the_columns(long_named, explain):
    result = run(long_named, *explain, columns=40)
    assert result.returncode == 0
    lines = result.stdout.splitlines()
    assert str(long_named) in lines
    assert any(LONG_NAME.strip() in line for line in lines)
    assert "…" not in result.stdout


def test_width_lays_tables_out_that_wide(long_named):
    result = run(long_named, "--width", "60", columns=200)
    assert result.returncode == 0
    assert max(map(len, result.stdout.splitlines())) <= 60
    assert "…" in result.stdout


def test_progress_of_one_file_never_reaches_a_pipe(tmp_path):
    path = tmp_path / "small.pb"
    path.write_text(small_election(), encoding="utf-8")
    result = run(path, "--explain", program=EAGER_PROGRESS)
    assert result.returncode == 0
    assert result.stderr == ""
    assert "\x1b" not in result.stdout


def test_progress_of_one_file_shows_on_a_terminal_and_leaves_the_output_clean(tmp_path):
    path = tmp_path / "small.pb"
    path.write_text(small_election(), encoding="utf-8")
    main, terminal = pty.openpty()
    try:
        result = run(path, "--json", stderr=terminal, program=EAGER_PROGRESS)
    finally:
        os.close(terminal)
    progress = read_to_end(main).decode()
    os.close(main)
    assert result.returncode == 0
    # The file's name and the time it has taken, in the worker's wait.
    assert "small.pb" in progress and "0:00:0" in progress
    assert result.stdout.lstrip().startswith("[")


@pytest.mark.parametrize("compare, reproduced", [([], None), (["--compare"], "no")])
def test_several_files_close_with_a_summary(tmp_path, compare, reproduced):
    small = tmp_path / "small.pb"
    small.write_text(small_election(), encoding="utf-8")
    result = run(small, EXAMPLE, *compare)
    assert result.returncode == 0
    summary = result.stdout[result.stdout.rindex("Summary"):]
    # The table's rows, up to its end (with --compare the published rules'
    # table follows).
    table = summary[: summary.index("└")]
    rows = [
        [cell.strip() for cell in line.strip("│").split("│")]
        for line in table.splitlines()
        if line.startswith("│")
    ]
    expected = [
        [str(small), "4", "3", "110 EUR", "100 EUR", "2"],
        [str(EXAMPLE), "30", "8", "400,000 EUR", "400,000 EUR", "6"],
    ]
    if reproduced:
        expected = [row + [reproduced] for row in expected]
    assert rows == expected


def test_one_file_has_no_summary(tmp_path):
    result = run(EXAMPLE)
    assert result.returncode == 0 and "Summary" not in result.stdout
