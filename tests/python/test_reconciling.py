"""The explanation's figures reconcile with each other and with the page:
what the winners' supporters paid adds up to each winner's cost and to the
money spent; the budget's share times the voters is the budget; the raised
share is stated in the words; and a replay of every voter's payments from
the recorded prices agrees with the counts and the money left the rule
recorded. On the bundled example and on generated elections."""

import json
import math
import pathlib
import random

import pytest

import elections
from quorin.cli import main
from quorin.money import money
from quorin.narrative import explained_in_words
from quorin.outcome import compute_outcome
from quorin.pabulib import Election, read_election
from quorin.payments import replay

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "riverside.pb"


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-6)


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
            arguments = generate(random.Random(f"reconcile-{family}-{seed}"))
            if arguments[0]:
                yield f"{family}-{seed}", election_of(arguments)


def check_reconciles(election, rule):
    outcome = compute_outcome(election, rule, explained=True)
    explanation = outcome.explanation
    voters = len(election.voters)
    assert close(explanation.budget_share * voters, election.total_budget)
    # Each winner's supporters paid its cost, and all of them the money spent.
    for winner in outcome.winners:
        assert close(explanation.purchases[winner.project].paid_by_supporters, winner.cost)
    assert close(explanation.paid, outcome.spent)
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
        assert close(split.paid_full_price + split.paid_all_they_had, purchase.paid_by_supporters)
    for project in explanation.not_bought:
        held = sum(left[voter] for voter, _ in election.approvers_utilities.get(project.project, ()))
        assert close(held, project.supporters_money_left)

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
