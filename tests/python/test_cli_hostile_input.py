"""The quorin command on files made to break it: numbers past what the rule
takes, text that would steer the terminal, links that lead nowhere. Each is
one error line of its own, and the other files go on."""

import json
import os
import pty
import re

import pytest

from command import flawed_election, read_to_end, run, slow_election, small_election

JOBS_AND_OUTPUTS = pytest.mark.parametrize(
    "jobs, output",
    [(jobs, output) for jobs in ("1", "2") for output in (["--json"], [])],
    ids=lambda value: "json" if value == ["--json"] else "tables" if value == [] else f"jobs{value}",
)


def points_election(points: str) -> str:
    text = small_election().replace("vote_type;approval", "vote_type;cumulative")
    text = text.replace("voter_id;vote", "voter_id;vote;points")
    for vote, given in (("v1;A,B", "1,1"), ("v2;A,B", "1,1"), ("v3;A,C", "1,1"), ("v4;A", points)):
        text = text.replace(f"{vote}\n", f"{vote};{given}\n")
    return text


def readable_outcomes(stdout: str, output: list[str]) -> list[str]:
    """The files whose outcome was printed, by name."""
    if output:
        # A file that failed keeps its place with its error.
        return [os.path.basename(entry["file"]) for entry in json.loads(stdout) if "error" not in entry]
    return [os.path.basename(line) for line in stdout.splitlines() if line.endswith(".pb")]


@JOBS_AND_OUTPUTS
def test_numbers_past_what_the_rule_takes_are_one_error_each(tmp_path, jobs, output):
    folder = tmp_path / "elections"
    folder.mkdir()
    files = {
        "a-good.pb": small_election(),
        "b-points.pb": points_election("99999999999999999999"),
        "c-tally.pb": points_election("9223372036854775807"),
        "d-budget.pb": small_election().replace("budget;110", "budget;" + "9" * 341),
        "e-cost.pb": small_election().replace("C;50;", "C;" + "9" * 341 + ";"),
        "f-good.pb": small_election(),
    }
    for name, text in files.items():
        (folder / name).write_text(text, encoding="utf-8")
    result = run(folder, "--jobs", jobs, *output)
    assert result.returncode == 1
    assert result.stderr.splitlines() == [
        f"quorin: error: {folder}/b-points.pb, line 17: points '99999999999999999999' "
        "is more than 9223372036854775807, the most allowed",
        f"quorin: error: {folder}/c-tally.pb, line 17: points for project 'A' add up to "
        "9223372036854775810, more than 9223372036854775807",
        f"quorin: error: {folder}/d-budget.pb, line 4: budget '{'9' * 341}' is too large a number",
        f"quorin: error: {folder}/e-cost.pb, line 11: cost of project 'C' '{'9' * 341}' "
        "is too large a number",
    ]
    assert readable_outcomes(result.stdout, output) == ["a-good.pb", "f-good.pb"]
    assert "Infinity" not in result.stdout and "NaN" not in result.stdout


# What a file would make a terminal do: clear the screen, set the window
# title, move the cursor up and erase the line, and with the C1 CSI, DEL and
# a right-to-left override, garble what follows.
STEERING = "\x1b[2J\x1b]0;owned\x07\x1b[3A\x1b[2K\x9b31m\x7f\u202e"
SHOWN = r"\x1b[2J\x1b]0;owned\x07\x1b[3A\x1b[2K\x9b31m\x7f\u202e"
ACTING = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f\u202e]")


def steering_election() -> str:
    """The small election with STEERING in its description, currency, a
    name, a project id and a vote; and markup and an emoji code in a name."""
    text = small_election()
    # Quoted: the window title's sequence holds the delimiter.
    for plain in ("Small test election", "EUR"):
        text = text.replace(plain, f'"{plain}{STEERING}"')
    text = text.replace("Bridge lights", f'"Bridge{STEERING} lights"')
    text = text.replace("Corner garden", "[bold]Corner[/bold] :smile: garden")
    return text.replace("C;50;", f'"C{STEERING}";50;').replace("v3;A,C", f'v3;"A,C{STEERING}"')


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_text_from_files_and_paths_cannot_steer_the_terminal(tmp_path, jobs):
    folder = tmp_path / f"elections{STEERING}"
    folder.mkdir()
    (folder / "a.pb").write_text(steering_election(), encoding="utf-8")
    flawed = flawed_election().replace('"Bridge"', f'"Bridge{STEERING}"')
    (folder / f"b{STEERING}.pb").write_text(flawed, encoding="utf-8")
    broken = small_election().replace("v4;A", f'v4;"A,Z{STEERING}"')
    (folder / f"c{STEERING}.pb").write_text(broken, encoding="utf-8")
    # A name that is not UTF-8 shows its byte.
    (folder / os.fsdecode(b"d\xff.pb")).write_text(small_election(), encoding="utf-8")
    result = run(folder, "--explain", "--compare", "--jobs", jobs)
    assert result.returncode == 1
    assert not ACTING.search(result.stdout) and not ACTING.search(result.stderr)
    shown_folder = str(folder).replace(STEERING, SHOWN)
    for shown in (
        f"{shown_folder}/a.pb",
        f"Small test election{SHOWN}",
        f"Bridge{SHOWN} lights",
        f"Cost EUR{SHOWN}",
        f"Budget   110 EUR{SHOWN}",
        f"│ C{SHOWN} │",
        f"{shown_folder}/b{SHOWN}.pb",
        f"│ 2 │ B       │ Bridge{SHOWN} lights",
        f"{shown_folder}/d\\xff.pb",
    ):
        assert shown in result.stdout
    assert "[bold]Corner[/bold] :smile: garden" in result.stdout
    warnings_and_errors = result.stderr.splitlines()
    assert [line.split(", line")[0] for line in warnings_and_errors] == [
        f"quorin: warning: {shown_folder}/b{SHOWN}.pb",
        f"quorin: warning: {shown_folder}/b{SHOWN}.pb",
        f"quorin: error: {shown_folder}/c{SHOWN}.pb",
    ]
    # The reader's own errors already show the field as Python writes it.
    assert warnings_and_errors[-1].endswith(f"vote for unknown project 'Z{SHOWN}'")


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_the_progress_bar_shows_file_names_escaped(tmp_path, jobs):
    # Long enough to read for the bar to show its name.
    (tmp_path / f"a{STEERING}.pb").write_text(slow_election(), encoding="utf-8")
    (tmp_path / "b.pb").write_text(small_election(), encoding="utf-8")
    main, terminal = pty.openpty()
    try:
        result = run(tmp_path, "--json", "--jobs", jobs, stderr=terminal)
    finally:
        os.close(terminal)
    progress = read_to_end(main)
    os.close(main)
    assert result.returncode == 0
    assert f"a{SHOWN}.pb".encode() in progress
    assert b"\x1b]0;owned" not in progress and "\u202e".encode() not in progress


def test_json_keeps_text_from_files_as_it_is(tmp_path):
    path = tmp_path / "a.pb"
    path.write_text(steering_election(), encoding="utf-8")
    result = run(path, "--json", "--explain")
    assert result.returncode == 0, result.stderr
    [outcome] = json.loads(result.stdout)
    assert outcome["description"] == f"Small test election{STEERING}"
    assert outcome["winners"][1]["name"] == f"Bridge{STEERING} lights"
    assert [project["id"] for project in outcome["not_bought"]] == [f"C{STEERING}"]


@pytest.mark.parametrize("jobs", ["1", "2"])
@pytest.mark.parametrize("output", [["--json"], []], ids=["json", "tables"])
def test_links_that_lead_nowhere_fail_in_a_folder_as_on_their_own(tmp_path, jobs, output):
    folder = tmp_path / "elections"
    folder.mkdir()
    (folder / "a.pb").write_text(small_election(), encoding="utf-8")
    (folder / "b-dangling.pb").symlink_to(folder / "gone.pb")
    (folder / "c-loop.pb").symlink_to(folder / "c-loop.pb")
    (folder / "d.pb").write_text(small_election(), encoding="utf-8")
    # A folder named like an election is no election, and no error.
    (folder / "e-folder.pb").mkdir()
    expected_errors = [
        f"quorin: error: cannot read {folder}/b-dangling.pb: No such file or directory",
        f"quorin: error: cannot read {folder}/c-loop.pb: Too many levels of symbolic links",
    ]
    in_folder = run(folder, "--jobs", jobs, *output)
    named = run(*sorted(folder.glob("[a-d]*.pb")), "--jobs", jobs, *output)
    for result in (in_folder, named):
        assert result.returncode == 1
        assert result.stderr.splitlines() == expected_errors
        assert readable_outcomes(result.stdout, output) == ["a.pb", "d.pb"]


@JOBS_AND_OUTPUTS
def test_an_election_the_rule_refuses_is_one_error_and_the_others_go_on(tmp_path, jobs, output):
    folder = tmp_path / "elections"
    folder.mkdir()
    (folder / "a-good.pb").write_text(small_election(), encoding="utf-8")
    # Within 64 bits, but too large for exact vote counts.
    (folder / "b-huge.pb").write_text(points_election(str(2**52)), encoding="utf-8")
    result = run(folder, "--jobs", jobs, *output)
    assert result.returncode == 1
    assert result.stderr.splitlines() == [
        f"quorin: error: {folder}/b-huge.pb: the rule cannot decide this election: "
        "approvers_utilities['A'] gives a voter a utility too large for exact vote counts "
        "(at most 2^51 - 1)"]
    assert readable_outcomes(result.stdout, output) == ["a-good.pb"]
