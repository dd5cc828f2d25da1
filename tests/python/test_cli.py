"""The quorin command: tables, JSON, folders, errors and exit codes."""

import json
import os
import pty
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

from command import QUORIN, REPOSITORY, flawed_election, read_to_end, run, slow_election, small_election
@pytest.fixture
def small(tmp_path):
    path = tmp_path / "small.pb"
    path.write_text(small_election(), encoding="utf-8")
    return path


def table_rows(output: str) -> list[list[str]]:
    """The cells of every body row of the tables in `output`."""
    return [
        [cell.strip() for cell in line.strip("│").split("│")]
        for line in output.splitlines()
        if line.startswith("│")
    ]


def summary(output: str) -> dict[str, str]:
    labels = ("Budget", "Spent", "Left", "Winners")
    return {
        line.split()[0]: " ".join(line.split()[1:])
        for line in output.splitlines()
        if line.split()[:1] and line.split()[0] in labels
    }


@pytest.mark.parametrize(
    "rule, rows, expected_summary",
    [
        pytest.param(
            [],
            [
                ["1", "A", 'Ash Lane "bus" shelter, north', "60", "4", "60"],
                ["2", "B", "Bridge lights", "40", "2", "100"],
            ],
            {"Budget": "110 EUR", "Spent": "100 EUR", "Left": "10 EUR", "Winners": "2"},
            id="add-one-by-default",
        ),
        pytest.param(
            ["--rule", "fixed"],
            [["1", "A", 'Ash Lane "bus" shelter, north', "60", "4", "60"]],
            {"Budget": "110 EUR", "Spent": "60 EUR", "Left": "50 EUR", "Winners": "1"},
            id="fixed",
        ),
    ],
)
def test_table_lists_winners_in_the_order_bought(small, rule, rows, expected_summary):
    result = run(small, *rule)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert table_rows(result.stdout) == rows
    assert summary(result.stdout) == expected_summary
    assert "Small test election" in result.stdout


def test_compare_shows_winners_that_differ_from_the_selected_column(small):
    result = run(small, "--compare")
    assert result.returncode == 0, result.stderr
    assert table_rows(result.stdout)[2:] == [
        ["B", "Bridge lights", "won, not selected", "40"],
        ["C", "Corner garden", "selected, not won", "50"],
    ]


def test_compare_says_so_when_the_file_has_no_selected_column(small):
    small.write_text(small_election(with_selected=False), encoding="utf-8")
    result = run(small, "--compare")
    assert result.returncode == 0, result.stderr
    assert "no selected column" in result.stdout


@pytest.mark.parametrize(
    "rule, winners, spent, differences",
    [
        ("add-one", ["A", "B"], 100.0, {"won_not_selected": ["B"], "selected_not_won": ["C"]}),
        ("fixed", ["A"], 60.0, {"won_not_selected": [], "selected_not_won": ["C"]}),
    ],
)
def test_json_reads_back_as_the_outcome(small, rule, winners, spent, differences):
    result = run(small, "--json", "--compare", "--rule", rule)
    assert result.returncode == 0, result.stderr
    [outcome] = json.loads(result.stdout)
    assert outcome["file"] == str(small)
    assert outcome["rule"] == rule
    assert (outcome["voters"], outcome["projects"], outcome["vote_type"]) == (4, 3, "approval")
    assert [winner["id"] for winner in outcome["winners"]] == winners
    assert outcome["winners"][0] == {
        "position": 1,
        "id": "A",
        "name": 'Ash Lane "bus" shelter, north',
        "cost": 60.0,
        "supporters": 4,
        "running_total": 60.0,
    }
    assert (outcome["budget"], outcome["spent"], outcome["left"]) == (110.0, spent, 110.0 - spent)
    assert outcome["differences"] == differences


def test_a_folder_means_its_pb_files_in_name_order(tmp_path):
    for name in ("b.pb", "a.pb"):
        (tmp_path / name).write_text(small_election(), encoding="utf-8")
    (tmp_path / "notes.txt").write_text("not an election")
    result = run(tmp_path, "--json")
    assert result.returncode == 0, result.stderr
    # No progress bar when stderr is not a terminal.
    assert result.stderr == ""
    assert [outcome["file"] for outcome in json.loads(result.stdout)] == [
        str(tmp_path / "a.pb"),
        str(tmp_path / "b.pb"),
    ]


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_several_files_show_progress_on_a_terminal_stderr(small, tmp_path, jobs):
    main, terminal = pty.openpty()
    try:
        result = run(small, small, "--json", "--jobs", jobs, stderr=terminal)
    finally:
        os.close(terminal)
    progress = read_to_end(main)
    os.close(main)
    assert result.returncode == 0
    assert len(json.loads(result.stdout)) == 2
    assert "small.pb" in progress.decode() and "2/2" in progress.decode()


@pytest.mark.parametrize(
    "make_arguments, expected_status, expected_error",
    [
        pytest.param(
            lambda tmp_path, small: [tmp_path / "missing.pb"],
            1,
            "cannot read {tmp_path}/missing.pb: No such file or directory",
            id="missing-file",
        ),
        pytest.param(
            lambda tmp_path, small: [small.with_name("broken.pb")],
            1,
            "{tmp_path}/broken.pb, line 10: PROJECTS row has 2 fields, its header names 4",
            id="malformed-file",
        ),
        pytest.param(
            lambda tmp_path, small: [tmp_path / "empty"],
            1,
            "{tmp_path}/empty: no .pb files in this folder",
            id="folder-without-elections",
        ),
        pytest.param(
            lambda tmp_path, small: [small, "--rule", "lottery"],
            2,
            "invalid choice: 'lottery'",
            id="unknown-rule",
        ),
        pytest.param(lambda tmp_path, small: [], 2, "the following arguments are required", id="no-file"),
        pytest.param(
            lambda tmp_path, small: [small, "--jobs", "0"], 2, "'0' is not at least 1", id="no-jobs"
        ),
        pytest.param(
            lambda tmp_path, small: [small, "--jobs", "two"],
            2,
            "'two' is not a whole number",
            id="jobs-not-a-number",
        ),
    ],
)
def test_user_mistakes_exit_nonzero_without_a_traceback(
    tmp_path, small, make_arguments, expected_status, expected_error
):
    broken = small_election().replace("B;40;Bridge lights;0", "B;40")
    small.with_name("broken.pb").write_text(broken, encoding="utf-8")
    (tmp_path / "empty").mkdir()
    result = run(*make_arguments(tmp_path, small))
    assert result.returncode == expected_status
    assert expected_error.format(tmp_path=tmp_path) in result.stderr
    assert "Traceback" not in result.stderr
    assert result.stdout == ""


def test_a_bad_file_among_good_ones_fails_the_run_but_not_the_others(small, tmp_path):
    missing = tmp_path / "missing.pb"
    result = run(missing, small, "--json")
    assert result.returncode == 1
    error = f"cannot read {missing}: No such file or directory"
    assert result.stderr == f"quorin: error: {error}\n"
    # The file keeps its place in the JSON, with what went wrong.
    unread, outcome = json.loads(result.stdout)
    assert unread == {"file": str(missing), "error": error}
    assert outcome["file"] == str(small)


@pytest.mark.parametrize("output", [["--json"], []], ids=["json", "tables"])
def test_warnings_go_to_stderr_one_line_each_and_never_into_the_output(tmp_path, output):
    # A long path in a narrow terminal: each warning must still be one line.
    folder = tmp_path / ("a-rather-long-folder-name-" * 4)
    folder.mkdir()
    path = folder / "flawed.pb"
    path.write_text(flawed_election(), encoding="utf-8")
    result = run(path, *output, columns=40)
    assert result.returncode == 0, result.stderr
    assert result.stderr.splitlines() == [
        f"quorin: warning: {path}, line 10: a quoted field goes on after its closing quote; "
        "read as common CSV readers do: the quotes enclose its first part, the rest follows",
        f"quorin: warning: {path}, line 15: 2 votes list a project more than once, "
        "the first here; the project counts once",
    ]
    assert "quorin: warning" not in result.stdout and "goes on after" not in result.stdout
    if output:
        [outcome] = json.loads(result.stdout)
        assert [winner["id"] for winner in outcome["winners"]] == ["A", "B"]
        assert outcome["winners"][1]["name"] == "Bridge lights"
        assert outcome["winners"][0]["supporters"] == 4


def election_folder(tmp_path: Path) -> tuple[Path, list[str]]:
    """A folder of elections with differing outcomes, one of them unreadable
    and one with warnings; and the names of the readable ones in order."""
    folder = tmp_path / "elections"
    folder.mkdir()
    (folder / "a-slow.pb").write_text(slow_election(), encoding="utf-8")
    for budget in (60, 100, 110, 150):
        text = small_election().replace("budget;110", f"budget;{budget}")
        (folder / f"b-budget-{budget:03}.pb").write_text(text, encoding="utf-8")
    (folder / "c-broken.pb").write_text(
        small_election().replace("B;40;Bridge lights;0", "B;40"), encoding="utf-8"
    )
    (folder / "d-flawed.pb").write_text(flawed_election(), encoding="utf-8")
    (folder / "e-last.pb").write_text(small_election(), encoding="utf-8")
    readable = ["a-slow.pb", *(f"b-budget-{b:03}.pb" for b in (60, 100, 110, 150)), "d-flawed.pb", "e-last.pb"]
    return folder, readable


@pytest.mark.parametrize("output", [["--json", "--compare"], ["--compare"]], ids=["json", "tables"])
def test_jobs_share_a_folder_and_keep_its_order_and_output(tmp_path, output):
    folder, readable = election_folder(tmp_path)
    alone = run(folder, *output, "--jobs", "1")
    shared = run(folder, *output, "--jobs", "2")
    assert alone.returncode == shared.returncode == 1
    assert shared.stdout == alone.stdout
    assert shared.stderr == alone.stderr
    if "--json" in output:
        *outcomes, summary = json.loads(shared.stdout)
        assert "summary" in summary
        elections = [outcome for outcome in outcomes if "error" not in outcome]
        assert [Path(outcome["file"]).name for outcome in elections] == readable
        assert [outcome["budget"] for outcome in elections] == [110, 60, 100, 110, 150, 110, 110]
    else:
        printed = [line for line in shared.stdout.splitlines() if line.startswith(str(folder))]
        assert [Path(line).name for line in printed] == readable


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_an_unreadable_file_in_a_folder_is_one_line_and_the_rest_go_on(tmp_path, jobs):
    folder, readable = election_folder(tmp_path)
    (folder / "c-latin1.pb").write_bytes(small_election().replace("garden", "gärten").encode("latin-1"))
    result = run(folder, "--json", "--jobs", jobs, columns=40)
    assert result.returncode == 1
    errors = [line for line in result.stderr.splitlines() if "warning" not in line]
    assert errors == [
        f"quorin: error: {folder}/c-broken.pb, line 10: PROJECTS row has 2 fields, its header names 4",
        f"quorin: error: {folder}/c-latin1.pb, line 11: not UTF-8 text",
    ]
    outcomes = json.loads(result.stdout)
    assert [Path(outcome["file"]).name for outcome in outcomes] == sorted(
        [*readable, "c-broken.pb", "c-latin1.pb"]
    )
    assert [f"quorin: error: {outcome['error']}" for outcome in outcomes if "error" in outcome] == errors


def test_main_shares_files_out_from_a_thread_other_than_the_main_one(small, capsys):
    from quorin.cli import main

    statuses = []
    thread = threading.Thread(
        target=lambda: statuses.append(main([str(small), str(small), "--json", "--jobs", "2"]))
    )
    thread.start()
    thread.join()
    assert statuses == [0]
    assert len(json.loads(capsys.readouterr().out)) == 2


def live_members(group: int) -> list[str]:
    """The processes of a process group that have not ended."""
    # ps is no Python program: the sanitizer run's preloaded runtime would
    # only make it hang.
    environment = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    listing = subprocess.run(
        ["ps", "-o", "stat=,pid=,args=", "-g", str(group)], capture_output=True, text=True,
        env=environment,
    ).stdout
    return [line for line in listing.splitlines() if not line.lstrip().startswith("Z")]


@pytest.mark.usefixtures("default_ctrl_c")
def test_ctrl_c_ends_the_workers_quietly(tmp_path):
    folder = tmp_path / "elections"
    folder.mkdir()
    for number in range(24):
        (folder / f"{number:02}.pb").write_text(slow_election(), encoding="utf-8")
    main, terminal = pty.openpty()
    environment = {**os.environ, "COLUMNS": "200", "NO_COLOR": "1"}
    process = subprocess.Popen(
        [str(QUORIN), folder, "--json", "--jobs", "2"],
        stdout=subprocess.PIPE,
        stderr=terminal,
        stdin=subprocess.DEVNULL,
        env=environment,
        start_new_session=True,
    )
    os.close(terminal)
    # Once a file is done the workers are running and ready for Ctrl-C;
    # most files are still to come.
    shown = b""
    while b"1/24" not in shown and b"2/24" not in shown:
        chunk = os.read(main, 4096)
        assert chunk, shown
        shown += chunk
    os.killpg(process.pid, signal.SIGINT)
    stdout, _ = process.communicate()
    shown += read_to_end(main)
    os.close(main)
    assert process.returncode == 130
    assert stdout == b""
    assert b"Traceback" not in shown and b"KeyboardInterrupt" not in shown
    # The workers end with the command, not after the files they had.
    deadline = time.monotonic() + 30
    while live_members(process.pid) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert live_members(process.pid) == []


def group_processes(group: int) -> list[int]:
    """The processes of a process group that have not ended, from /proc."""
    members = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except (FileNotFoundError, ProcessLookupError):  # it has just ended
            continue
        # The fields after the command name, which may hold spaces.
        state, _, process_group = stat[stat.rindex(")") + 2 :].split()[:3]
        if int(process_group) == group and state != "Z":
            members.append(int(entry.name))
    return members


def has_loaded_the_rule(pid: int) -> bool:
    """Whether the process has got past the interpreter's own start-up into
    the command, which loads the rule's native module first."""
    try:
        return "quorinbindings" in Path(f"/proc/{pid}/maps").read_text()
    except FileNotFoundError:
        return False


# From the command's start to the workers' start-up, which ends near 0.3 s,
# to their work.
@pytest.mark.parametrize("moment", [0.0, 0.05, 0.1, 0.2, 0.3, 1.0], ids=lambda moment: f"{moment}s")
def test_ctrl_c_at_any_moment_of_a_shared_run_ends_it_quietly(pabulib_dir, tmp_path, moment):
    folder = tmp_path / "elections"
    folder.mkdir()
    for number in range(6):
        (folder / f"{number}.pb").symlink_to(pabulib_dir / "France_Toulouse_2022.pb")
    environment = {**os.environ, "COLUMNS": "200", "NO_COLOR": "1"}
    for _ in range(2):
        process = subprocess.Popen(
            [str(QUORIN), folder, "--jobs", "2"],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            stdin=subprocess.DEVNULL,
            env=environment,
            start_new_session=True,
            # As a shell starts a command: Ctrl-C not ignored.
            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL),
        )
        # Counted from the command's start, not the interpreter's, whose
        # own start-up no program can keep quiet.
        while not has_loaded_the_rule(process.pid) and process.poll() is None:
            time.sleep(0.001)
        time.sleep(moment)
        os.killpg(process.pid, signal.SIGINT)
        _, stderr = process.communicate(timeout=60)
        assert process.returncode == 130, stderr
        assert b"Traceback" not in stderr and b"KeyboardInterrupt" not in stderr, stderr
        deadline = time.monotonic() + 30
        while group_processes(process.pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert group_processes(process.pid) == []


def test_python_dash_m_quorin_runs_the_same_command_on_the_example():
    example = REPOSITORY / "examples" / "riverside.pb"
    by_script = run(example, "--compare")
    by_module = run(example, "--compare", program=(sys.executable, "-m", "quorin"))
    assert by_script.returncode == by_module.returncode == 0
    assert by_module.stdout == by_script.stdout
    assert "Differences from the file's selected projects" in by_script.stdout


def labelled(label: str | None, selected: str = "1;0;1") -> str:
    """The small election under a META rule label, with A, B, C selected as given."""
    text = small_election()
    for project, mark in zip("ABC", selected.split(";")):
        start = text.index(f"\n{project};") + 1
        end = text.index("\n", start)
        text = text[:start] + text[start:end].rsplit(";", 1)[0] + f";{mark}" + text[end:]
    return text if label is None else text.replace("currency;EUR", f"currency;EUR\nrule;{label}")


def summary_folder(tmp_path: Path) -> Path:
    # Greedy funds A (4 votes, 60) and then B (2 votes, 40), which fits; C (50)
    # no longer does. Stopping at the first misfit gives the same here.
    folder = tmp_path / "published"
    folder.mkdir()
    files = {
        "a-greedy-reproduced.pb": labelled("greedy", "1;1;0"),
        "b-greedy-differs.pb": labelled("greedy", "1;0;1"),
        "c-no-skip-reproduced.pb": labelled("greedy-no-skip", "1;1;0"),
        "d-custom.pb": labelled("greedy-custom"),
        "e-no-label.pb": labelled(None),
        "f-broken.pb": small_election().replace("B;40;Bridge lights;0", "B;40"),
    }
    for name, text in files.items():
        (folder / name).write_text(text, encoding="utf-8")
    return folder


def test_compare_over_a_folder_ends_with_a_summary_by_published_rule(tmp_path):
    folder = summary_folder(tmp_path)
    result = run(folder, "--rule", "as-published", "--compare", "--json")
    assert result.returncode == 1
    assert result.stderr.splitlines() == [
        f"quorin: error: {folder}/d-custom.pb: META rule 'greedy-custom' is not one the file "
        "alone describes; choose a rule with --rule",
        f"quorin: error: {folder}/e-no-label.pb: META names no rule to follow as published",
        f"quorin: error: {folder}/f-broken.pb, line 10: PROJECTS row has 2 fields, its header names 4",
    ]
    *elections, last = json.loads(result.stdout)
    assert [(Path(e["file"]).name, e.get("rule"), e.get("published_rule")) for e in elections] == [
        ("a-greedy-reproduced.pb", "greedy", "greedy"),
        ("b-greedy-differs.pb", "greedy", "greedy"),
        ("c-no-skip-reproduced.pb", "greedy-no-skip", "greedy-no-skip"),
        ("d-custom.pb", None, None),
        ("e-no-label.pb", None, None),
        ("f-broken.pb", None, None),
    ]
    assert elections[1]["differences"] == {"won_not_selected": ["B"], "selected_not_won": ["C"]}
    summary = last["summary"]
    assert (summary["rule"], summary["unreadable"]) == ("as-published", [f"{folder}/f-broken.pb"])
    counts = {
        entry["published_rule"]: (
            entry["compared"], entry["reproduced"], entry["differ"], entry["not_computed"]
        )
        for entry in summary["labels"]
    }
    assert counts == {
        "greedy": (2, 1, [f"{folder}/b-greedy-differs.pb"], []),
        "greedy-custom": (0, 0, [], [f"{folder}/d-custom.pb"]),
        "greedy-no-skip": (1, 1, [], []),
        None: (0, 0, [], [f"{folder}/e-no-label.pb"]),
    }


def test_the_summary_table_counts_by_published_rule_and_names_the_files(tmp_path):
    folder = summary_folder(tmp_path)
    result = run(folder, "--rule", "greedy", "--compare", columns=60)
    rows = table_rows(result.stdout)[-4:]
    assert rows == [
        ["greedy", "2", "1", "1", "0"],
        ["greedy-custom", "1", "0", "1", "0"],
        ["greedy-no-skip", "1", "1", "0", "0"],
        ["no rule", "1", "0", "1", "0"],
    ]
    ending = result.stdout.splitlines()[-4:]
    # One line each, however narrow the terminal.
    assert ending == [
        f"differs (greedy): {folder}/b-greedy-differs.pb",
        f"differs (greedy-custom): {folder}/d-custom.pb",
        f"differs (no rule): {folder}/e-no-label.pb",
        f"unreadable: {folder}/f-broken.pb",
    ]


def test_without_compare_or_with_one_file_there_is_no_summary(tmp_path, small):
    folder = summary_folder(tmp_path)
    assert "summary" not in json.loads(run(folder, "--rule", "greedy", "--json").stdout)[-1]
    [outcome] = json.loads(run(small, "--rule", "greedy", "--compare", "--json").stdout)
    assert outcome["file"] == str(small)


def test_help_gives_every_rule_one_line():
    result = run("--help", columns=80)
    lines = result.stdout.splitlines()
    for rule in (
        "add-one", "fixed", "greedy", "greedy-no-skip", "greedy-threshold",
        "add-one-greedy", "add-one-comparison", "as-published",
    ):
        assert sum(line.split()[:1] == [rule] for line in lines) == 1, rule


def test_a_tie_the_rule_cannot_settle_is_a_warning(tmp_path):
    # B and C both cost 40 and have two votes; 100 leaves room for one after A.
    path = tmp_path / "tie.pb"
    text = small_election().replace("C;50;", "C;40;").replace("v3;A,C\nv4;A", "v3;A,C\nv4;A,C")
    path.write_text(text, encoding="utf-8")
    result = run(path, "--rule", "greedy", "--json")
    assert result.returncode == 0
    assert result.stderr == (
        f"quorin: warning: {path}: projects 'B' and 'C' tie on tally 2 and cost 40; "
        "the file's order funds 'B'\n"
    )
    assert [winner["id"] for winner in json.loads(result.stdout)[0]["winners"]] == ["A", "B"]
