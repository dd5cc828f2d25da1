"""The rules beside Equal Shares, on elections small enough to count by hand:
skipping against stopping, the threshold, ties, the fill-up, the comparison,
the file's own rule and the utilities Equal Shares is given."""

from pathlib import Path

import pytest

from quorin.outcome import compute_outcome
from quorin.pabulib import read_election
from quorin.rules import RuleError


def election(tmp_path: Path, budget, projects, votes, meta=(), vote_type="approval"):
    """An election from (id, cost) projects and (voter, "P,Q") votes."""
    lines = [
        "META",
        "key;value",
        f"budget;{budget}",
        f"vote_type;{vote_type}",
        *(f"{key};{value}" for key, value in meta),
        "PROJECTS",
        "project_id;cost;selected",
        *(f"{project};{cost};0" for project, cost in projects),
        "VOTES",
        "voter_id;vote;points" if vote_type == "cumulative" else "voter_id;vote",
        *(f"{voter};{vote}" for voter, vote in votes),
    ]
    path = tmp_path / "election.pb"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return read_election(path)


def winners(election, rule, utilities="approval"):
    return [winner.project for winner in compute_outcome(election, rule, utilities=utilities).winners]


# A has 3 votes and costs 60, B 2 votes and 50, C 1 vote and 30; 100 to spend.
# After A, 40 is left: B does not fit, C does.
COUNTED = ([("A", 60), ("B", 50), ("C", 30)], [("v1", "A,B"), ("v2", "A,B"), ("v3", "A,C")])


@pytest.mark.parametrize(
    "rule, expected",
    [("greedy", ["A", "C"]), ("greedy-no-skip", ["A"])],
)
def test_greedy_passes_over_what_does_not_fit_and_no_skip_stops_there(tmp_path, rule, expected):
    assert winners(election(tmp_path, 100, *COUNTED), rule) == expected


@pytest.mark.parametrize(
    "threshold, expected",
    [
        # Reaching the threshold is enough: B's 2 votes count at 2.
        ("2", ["A"]),
        ("1", ["A", "C"]),
        ("3.5", []),
    ],
)
def test_threshold_leaves_out_projects_below_it(tmp_path, threshold, expected):
    projects = [("A", 60), ("B", 50), ("C", 30)]
    chosen = election(
        tmp_path, 100, projects, COUNTED[1], meta=[("min_project_score_threshold", threshold)]
    )
    assert winners(chosen, "greedy-threshold") == expected


def test_threshold_rule_without_a_threshold_is_refused(tmp_path):
    with pytest.raises(RuleError, match="min_project_score_threshold"):
        compute_outcome(election(tmp_path, 100, *COUNTED), "greedy-threshold")


def test_points_are_the_tally_of_cumulative_ballots(tmp_path):
    # B has fewer voters than A but more points; 50 fits only one of them.
    chosen = election(
        tmp_path,
        50,
        [("A", 40), ("B", 40)],
        [("v1", "A;1"), ("v2", "A;1"), ("v3", "B;5")],
        vote_type="cumulative",
    )
    assert winners(chosen, "greedy") == ["B"]


def test_equal_tallies_go_cheaper_first(tmp_path):
    # A comes first in the file, but B is cheaper; only one fits.
    chosen = election(tmp_path, 60, [("A", 50), ("B", 40)], [("v1", "A,B"), ("v2", "A,B")])
    outcome = compute_outcome(chosen, "greedy")
    assert [winner.project for winner in outcome.winners] == ["B"]
    assert outcome.ties == ()


def test_a_tie_only_the_files_order_settles_is_reported(tmp_path):
    chosen = election(tmp_path, 60, [("A", 50), ("B", 50)], [("v1", "A,B"), ("v2", "A,B")])
    outcome = compute_outcome(chosen, "greedy")
    assert [winner.project for winner in outcome.winners] == ["A"]
    assert [str(tie) for tie in outcome.ties] == [
        "projects 'A' and 'B' tie on tally 2 and cost 50; the file's order funds 'A'"
    ]


def test_a_tie_that_decides_nothing_is_not_reported(tmp_path):
    chosen = election(tmp_path, 100, [("A", 50), ("B", 50)], [("v1", "A,B"), ("v2", "A,B")])
    assert compute_outcome(chosen, "greedy").ties == ()


def test_projects_nobody_supports_are_not_funded(tmp_path):
    chosen = election(tmp_path, 100, [("A", 60), ("Z", 10)], [("v1", "A"), ("v2", "")])
    assert winners(chosen, "greedy") == ["A"]


# Share 25. Fixed: W (10, v4) first, then Y (20, v4) is out of v4's reach and
# X (90) of its three supporters' 75. Add-one: at share 30 both become
# affordable and the outcome costs 120, an overshoot; it keeps [W]. The
# fill-up then funds X, which costs exactly the 90 left; Y no longer fits.
FILLED = (
    [("X", 90), ("Y", 20), ("W", 10)],
    [("v1", "X"), ("v2", "X"), ("v3", "X"), ("v4", "Y,W")],
)


@pytest.mark.parametrize(
    "rule, expected",
    [("add-one", ["W"]), ("add-one-greedy", ["W", "X"]), ("greedy", ["X", "W"])],
)
def test_fill_up_spends_what_add_one_leaves_in_the_greedy_order(tmp_path, rule, expected):
    assert winners(election(tmp_path, 100, *FILLED), rule) == expected


# X (100) has the most votes: the greedy count funds it alone. Equal Shares
# (share 20) cannot pay for X, and funds B (40, by v1 and v2) and A (by v4,
# and v5 when A costs 40); neither outcome leaves room for X. v1 and v2 see one
# of their projects funded either way, so they prefer neither.
@pytest.mark.parametrize(
    "cost_of_a, votes, expected, prefer",
    [
        pytest.param(
            20,
            [("v1", "X,B"), ("v2", "X,B"), ("v3", "X"), ("v4", "A"), ("v5", "X")],
            ["X"],
            (1, 2, "greedy"),
            id="majority-for-greedy",
        ),
        pytest.param(
            40,
            [("v1", "X,B"), ("v2", "X,B"), ("v3", "X"), ("v4", "A"), ("v5", "A")],
            ["B", "A"],
            (2, 1, "equal shares"),
            id="majority-for-equal-shares",
        ),
        pytest.param(
            20,
            [("v1", "X,B"), ("v2", "X,B"), ("v3", "X"), ("v4", "A"), ("v5", "")],
            ["B", "A"],
            (1, 1, "equal shares"),
            id="tie-keeps-equal-shares",
        ),
    ],
)
def test_comparison_keeps_the_outcome_more_voters_prefer(
    tmp_path, cost_of_a, votes, expected, prefer
):
    chosen = election(tmp_path, 100, [("X", 100), ("A", cost_of_a), ("B", 40)], votes)
    outcome = compute_outcome(chosen, "add-one-comparison")
    assert sorted(winner.project for winner in outcome.winners) == sorted(expected)
    comparison = outcome.comparison
    assert (comparison.prefer_equal_shares, comparison.prefer_greedy, comparison.kept) == prefer


@pytest.mark.parametrize(
    "label, applied",
    [
        ("greedy", "greedy"),
        ("greedy-no-skip", "greedy-no-skip"),
        ("greedy-threshold", "greedy-threshold"),
        ("equalshares", "fixed"),
        ("equalshares/add1", "add-one"),
        ("equalshares/add1-comparison", "add-one-comparison"),
    ],
)
def test_as_published_follows_the_files_rule(tmp_path, label, applied):
    meta = [("rule", label), ("min_project_score_threshold", "2")]
    outcome = compute_outcome(election(tmp_path, 100, *COUNTED, meta=meta), "as-published")
    assert (outcome.rule, outcome.published_rule) == (applied, label)


@pytest.mark.parametrize(
    "meta, message",
    [
        ([("rule", "greedy-custom")], "META rule 'greedy-custom' is not one the file alone"),
        ([("rule", "greedy-exclusive")], "META rule 'greedy-exclusive' is not one the file alone"),
        ([("rule", "unknown")], "META rule 'unknown' is not one the file alone"),
        ([("rule", "lottery")], "META rule 'lottery' is not a rule quorin knows"),
        ([], "META names no rule"),
    ],
)
def test_as_published_refuses_a_rule_the_file_does_not_define(tmp_path, meta, message):
    with pytest.raises(RuleError, match=message):
        compute_outcome(election(tmp_path, 100, *COUNTED, meta=meta), "as-published")


# Share 50. With approval utilities A (10, by both) has the greater effective
# vote count and is bought first, and v1's 45 left cannot pay B (50). With
# cost utilities B's supporter values it at 50 against A's 10 each: B first,
# then A from v2's money.
def test_cost_utilities_change_what_equal_shares_buys(tmp_path):
    chosen = election(tmp_path, 100, [("A", 10), ("B", 50)], [("v1", "A,B"), ("v2", "A")])
    assert winners(chosen, "fixed") == ["A"]
    assert winners(chosen, "fixed", utilities="cost") == ["B", "A"]
    # The greedy count always counts the ballots.
    assert winners(chosen, "greedy", utilities="cost") == winners(chosen, "greedy")


@pytest.mark.parametrize(
    "projects, vote_type, votes, message",
    [
        ([("A", "10.5")], "approval", [("v1", "A")], "whole costs, and project 'A' costs 10.5"),
        ([("A", "10")], "cumulative", [("v1", "A;1")], "approval ballots, not cumulative"),
    ],
)
def test_cost_utilities_are_refused_where_they_mean_nothing(
    tmp_path, projects, vote_type, votes, message
):
    chosen = election(tmp_path, 100, projects, votes, vote_type=vote_type)
    with pytest.raises(RuleError, match=message):
        compute_outcome(chosen, "add-one", utilities="cost")


def test_projects_funded_outside_the_budget_are_no_rules_doing(tmp_path):
    path = tmp_path / "gdynia.pb"
    path.write_text(
        "META\nkey;value\nbudget;100\nvote_type;approval\n"
        "PROJECTS\nproject_id;cost;selected\nA;60;1\nB;50;2\nC;30;1\n"
        "VOTES\nvoter_id;vote\nv1;A,B\nv2;A,B\nv3;A,C\n",
        encoding="utf-8",
    )
    outcome = compute_outcome(read_election(path), "greedy")
    differences = outcome.differences()
    assert (differences.won_not_selected, differences.selected_not_won) == ([], [])
