"""Explained outcomes: the explained winners are the module's, each winner's
payments add up to its cost, nobody pays more than the budget holds, and
every reason agrees with the numbers shown beside it.

The explanation's figures reconcile with each other and with the page:
what the winners' supporters paid adds up to each winner's cost and to the
money spent; the budget's share times the voters is the budget; the raised
share is stated in the words; and a replay of every voter's payments from
the recorded prices agrees with the counts and the money left the rule
recorded. On the bundled example and on generated elections."""

import json
import math
import random

import pytest

import elections
import quorinbindings
from command import EXAMPLE
from quorin import _explanation
from quorin.cli import main
from quorin.explanation import REASONS, STOPS
from quorin.money import money
from quorin.narrative import explained_in_words
from quorin.outcome import compute_outcome
from quorin.pabulib import Election, read_election
from quorin.payments import replay
from quorin.rules import RULES


def close(a, b, abs_tol=1e-9):
    return math.isclose(a, b, rel_tol=1e-9, abs_tol=abs_tol)


def close_in_money(a, b):
    """The tolerance for sums of money: a millionth of a unit."""
    return close(a, b, abs_tol=1e-6)


def check_facts(args, facts, completion):
    voters, projects, cost, _, _, budget = args
    costs = {(p.decode() if isinstance(p, bytes) else p): c for p, c in cost.items()}
    module = quorinbindings.equal_shares_add1 if completion else quorinbindings.equal_shares_utils
    assert [w["project"] for w in facts["winners"]] == module(*args)
    assert [w["round"] for w in facts["winners"]] == list(range(1, len(facts["winners"]) + 1))
    spent = 0.0
    for winner in facts["winners"]:
        assert close(winner["paid"], costs[winner["project"]])
        assert 0 <= winner["paid_all_held"] <= winner["payers"]
        spent += winner["paid"]
    # The run explained hands out the share to every voter, no more.
    assert spent <= facts["share"] * len(voters) * (1 + 1e-9)
    for other in facts["others"]:
        assert other["reason"] in REASONS
        if other["reason"] in ("never affordable", "outbid"):
            assert other["held_at_end"] < costs[other["project"]]
    if completion:
        assert facts["stop"] in STOPS
    else:
        assert facts["stop"] is None and close(facts["share"], budget / len(voters))


@pytest.mark.parametrize("completion", [False, True])
@pytest.mark.parametrize("family", ["tie_free", "tie_heavy"])
def test_explanations_of_generated_elections_agree_with_the_module(family, completion):
    for seed in range(300):
        args = elections.FAMILIES[family](elections.SeededDraws(random.Random(f"explain-{family}-{seed}")))
        if not args[0]:
            continue
        check_facts(args, _explanation.explain(tuple(args), completion), completion)


@pytest.mark.parametrize("rule", [name for name, rule in RULES.items() if rule.explainable])
def test_the_bundled_example_explained(rule):
    election = read_election(EXAMPLE)
    outcome = compute_outcome(election, rule, explained=True)
    explanation = outcome.explanation
    assert list(explanation.purchases) == [w.project for w in outcome.winners]
    assert {p.project for p in explanation.not_bought} == set(election.projects) - set(explanation.purchases)
    check_facts(election.arguments(), _explanation.explain(election.arguments(), rule == "add-one"),
                rule == "add-one")
    if rule == "add-one":
        # Everything bought but RS-01 and RS-07, which the remaining money
        # cannot reach: nothing else fits.
        assert explanation.stop == "exhaustive"
        assert explanation.share * len(election.voters) > election.total_budget


def test_explanation_reaches_json_and_tables(capsys):
    assert main([str(EXAMPLE), "--explain", "--json"]) == 0
    [data] = json.loads(capsys.readouterr().out)
    assert data["explanation"]["stopped"] == "exhaustive"
    assert data["explanation"]["share_per_voter"] > data["explanation"]["budget_share_per_voter"] > 0
    assert all(
        {"step", "price_per_point", "supporters_paying", "paid_by_supporters"} <= set(w)
        for w in data["winners"]
    )
    assert {p["id"] for p in data["not_bought"]} == {"RS-01", "RS-07"}
    assert all(p["reason"] == "never affordable" for p in data["not_bought"])

    assert main([str(EXAMPLE), "--explain", "--rule", "fixed"]) == 0
    shown = capsys.readouterr().out
    assert "How the winners were paid" in shown and "Not bought" in shown


def test_projects_outside_the_running_say_why(tmp_path):
    path = tmp_path / "small.pb"
    path.write_text(
        "META\nkey;value\ndescription;small\nnum_projects;3\nnum_votes;2\nbudget;10\n"
        "vote_type;approval\nrule;equal-shares\n"
        "PROJECTS\nproject_id;cost;name\nA;4;a\nB;0;b\nC;5;c\n"
        "VOTES\nvoter_id;vote\n1;A,B\n2;A\n",
        encoding="utf-8",
    )
    explanation = compute_outcome(read_election(path), "fixed", explained=True).explanation
    reasons = {p.project: p.reason for p in explanation.not_bought}
    assert reasons == {"B": "no cost", "C": "no supporters"}


def election_of(arguments, currency="EUR"):
    voters, projects, cost, approvers, total, budget = arguments
    return Election(
        voters=list(voters),
        projects=list(projects),
        cost={project: float(value) for project, value in cost.items()},
        approvers_utilities=approvers,
        total_utility=total,
        total_budget=float(budget),
        names=dict.fromkeys(projects, ""),
        meta={"vote_type": "cumulative", "currency": currency},
        selected=None,
    )


def generated():
    for family in ("tie_free", "tie_heavy", "long_completion"):
        generate = elections.FAMILIES.get(family) or getattr(elections, family)
        for seed in range(60):
            arguments = generate(elections.SeededDraws(random.Random(f"reconcile-{family}-{seed}")))
            if arguments[0]:
                yield f"{family}-{seed}", election_of(arguments)


def check_reconciles(election, rule):
    outcome = compute_outcome(election, rule, explained=True)
    explanation = outcome.explanation
    voters = len(election.voters)
    assert close_in_money(explanation.budget_share * voters, election.total_budget)
    # Each winner's supporters paid its cost, and all of them the money spent.
    for winner in outcome.winners:
        assert close_in_money(explanation.purchases[winner.project].paid_by_supporters, winner.cost)
    assert close_in_money(explanation.paid, outcome.spent)
    # The run explained hands out its share to every voter, no more.
    assert explanation.handed_out == explanation.share * voters
    assert explanation.paid <= explanation.handed_out * (1 + 1e-9)
    if rule == "fixed":
        assert explanation.first_run is None and explanation.share == explanation.budget_share
    else:
        assert explanation.share >= explanation.budget_share * (1 - 1e-12)
        assert explanation.first_run.cost <= election.total_budget * (1 + 1e-9)
    for project in explanation.not_bought:
        assert project.short_by == max(project.cost - project.supporters_money_left, 0.0)
        assert project.supporters == len(election.approvers_utilities.get(project.project, ()))

    # Replaying every voter's payments from the recorded prices gives back
    # the recorded counts and what the not-bought projects' supporters hold.
    splits, left = replay(election, explanation)
    for project, purchase in explanation.purchases.items():
        split = splits[project]
        assert split.emptied == purchase.paid_all_they_had_left
        assert close_in_money(split.paid_full_price + split.paid_all_they_had, purchase.paid_by_supporters)
    for project in explanation.not_bought:
        held = sum(left[voter] for voter, _ in election.approvers_utilities.get(project.project, ()))
        assert close_in_money(held, project.supporters_money_left)

    # The words state the figures of the page, with their currency.
    currency = election.meta["currency"]
    words = " ".join(explained_in_words(outcome, explanation))
    assert money(explanation.budget_share, currency) in words
    assert money(explanation.share, currency) in words
    assert money(explanation.paid, currency) in words
    assert f"{money(explanation.handed_out - explanation.paid, currency)} of that run's money" in words
    if explanation.raised:
        assert "raised" in words and money(outcome.spent, currency) in words


@pytest.mark.parametrize("rule", ["add-one", "fixed"])
def test_the_bundled_example_reconciles(rule):
    check_reconciles(read_election(EXAMPLE), rule)


@pytest.mark.parametrize("rule", ["add-one", "fixed"])
def test_generated_elections_reconcile(rule):
    for _, election in generated():
        check_reconciles(election, rule)


def test_the_bundled_example_in_words():
    # 400,000 EUR among 30 voters; the first run buys RS-04, RS-06, RS-08,
    # RS-02 and RS-05 for 305,000 EUR, and the run kept, at 19,400 EUR per
    # voter, buys RS-03 too, for exactly the budget.
    outcome = compute_outcome(read_election(EXAMPLE), "add-one", explained=True)
    first, raised, amounts = explained_in_words(outcome, outcome.explanation)
    assert "gives each of the 30 voters 13,333.33 EUR" in first
    assert "buys 5 projects for 305,000 EUR, leaving 95,000 EUR" in first
    assert "At 19,400 EUR per voter (582,000 EUR in all)" in raised
    assert "buys 6 projects for 400,000 EUR" in raised and "no project fits any more" in raised
    assert "pay 400,000 EUR in all" in amounts and "182,000 EUR of that run's money" in amounts
    assert "money of the raised share of 19,400 EUR per voter, not of the budget" in amounts


def test_json_states_the_same_facts(capsys):
    assert main([str(EXAMPLE), "--explain", "--json"]) == 0
    [data] = json.loads(capsys.readouterr().out)
    facts = data["explanation"]
    assert facts["budget_share_per_voter"] * data["voters"] == pytest.approx(data["budget"])
    assert facts["first_run"] == {"winners": ["RS-04", "RS-06", "RS-08", "RS-02", "RS-05"],
                                  "cost": 305000.0}
    assert facts["share_per_voter"] == 19400 and facts["share_raised"] is True
    assert facts["money_handed_out"] == 19400 * 30
    assert facts["paid_by_supporters"] == pytest.approx(data["spent"])
    assert sum(w["paid_by_supporters"] for w in data["winners"]) == pytest.approx(data["spent"])
    assert facts["money_left_with_voters"] == pytest.approx(19400 * 30 - data["spent"])
    outcome = compute_outcome(read_election(EXAMPLE), "add-one", explained=True)
    assert facts["words"] == explained_in_words(outcome, outcome.explanation)
    not_bought = {p["id"]: p for p in data["not_bought"]}
    assert not_bought["RS-07"]["supporters"] == 4
    assert not_bought["RS-07"]["short_by"] == pytest.approx(
        not_bought["RS-07"]["cost"] - not_bought["RS-07"]["supporters_money_left"]
    )
