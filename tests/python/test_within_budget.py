"""No outcome costs more than the budget.

The rule's doubles fail on some input a caller can write: payments that
underflow to nothing, supporters whose utilities sum to 0, totals unlike
the sum of their pairs, negative utilities, a voter listed twice for one
project. Each such election either gets an outcome within its budget or is
refused with a ValueError naming the project and the reason; input the rule
defines keeps its outcome. Worked cases first, then generated elections:
from a seed, and drawn by Hypothesis with utilities up to the int64 limit
against costs up to 1e18 and beyond.
"""

import random

import pytest
from hypothesis import given

import elections
import quorinbindings
from elections import PROFILE, TIMEOUT
from outcomes import native_call_limit

FUNCTIONS = [quorinbindings.equal_shares_utils, quorinbindings.equal_shares_add1]


def election(projects, budget, voters=("v1", "v2")):
    """`projects` maps each name to (cost, pairs, total)."""
    return (list(voters), list(projects), {p: c for p, (c, _, _) in projects.items()},
            {p: pairs for p, (_, pairs, _) in projects.items()},
            {p: total for p, (_, _, total) in projects.items()}, budget)


REFUSED = {
    # Its payment per unit of utility, 5e-324 / 2, rounds to 0.
    "payment_underflows": (
        election({f"p{i}": (5e-324, [("v1", 2)], 2) for i in range(5)}, 2.0),
        "cost['p0'] is too small against its total utility: its payments would underflow"),
    "payment_underflows_against_a_huge_utility": (
        election({"p0": (1e-306, [("v1", 2**51 - 1)], 2**51 - 1)}, 2.0),
        "cost['p0'] is too small against its total utility: its payments would underflow"),
    "utility_too_large": (
        election({"p0": (1e-306, [("v1", 9 * 10**18)], 9 * 10**18)}, 2.0),
        "approvers_utilities['p0'] gives a voter a utility too large for exact vote counts "
        "(at most 2^51 - 1)"),
    # Misjudging dan at the walk's boundary moves the payment by 2^46 of its
    # roundings: the completion could not tell outcomes apart.
    "utilities_span_too_widely": (
        election({"P": (2.0**53, [("ann", 1), ("eve", 1), ("dan", 2**46)], 2**46 + 2)}, 1e11,
                 voters=["ann", "dan", "eve", "eve"]),
        "approvers_utilities['P'] spans utilities too widely for exact payments: its total is "
        "2^32 times its least utility or more"),
    # Payments computed against 4 units of utility where 2 pay: each project
    # would cost its supporters half of its price.
    "total_above_the_sum": (
        election({"A": (90.0, [("v1", 1), ("v2", 1)], 4), "B": (90.0, [("v1", 1), ("v2", 1)], 4)}, 100.0),
        "total_utility['A'] is 4, not the sum of the utilities in its pairs"),
    "total_below_the_sum": (
        election({"A": (50.0, [("v1", 1), ("v2", 1)], 1)}, 100.0),
        "total_utility['A'] is 1, not the sum of the utilities in its pairs"),
    # v2's negative share would hand money back.
    "negative_utility": (
        election({"A": (40.0, [("v1", 2), ("v2", -1)], 1), "B": (25.0, [("v2", 1)], 1)}, 55.0),
        "approvers_utilities['A'] gives a voter a negative utility"),
}


@pytest.mark.parametrize("function", FUNCTIONS, ids=["fixed", "add1"])
@pytest.mark.parametrize("args, message", REFUSED.values(), ids=REFUSED.keys())
def test_input_the_rule_cannot_price_is_refused_naming_the_project(function, args, message):
    with pytest.raises(ValueError) as refusal:
        function(*args)
    assert str(refusal.value) == message


KEPT = {
    # Nobody values Zero: bought at a count of 0, its price was infinite and
    # every budget NaN, after which P0 looked affordable too (67 of 60).
    "utilities_summing_to_0": (
        election({"P0": (31.0, [("v2", 1), ("v3", 1), ("v1", 1)], 3), "Zero": (7.0, [("v1", 0)], 0),
                  "P1": (29.0, [("v2", 3), ("v3", 2), ("v1", 2)], 7)}, 60.0, voters=["v1", "v2", "v3"]),
        ["P1"], ["P1", "P0"]),
    # A negative total is never examined, whatever its pairs say.
    "negative_total": (
        election({"Minus": (10.0, [("v1", 7)], -3), "A": (30.0, [("v1", 1), ("v2", 1)], 2)}, 60.0),
        ["A"], ["A"]),
    # A supporter missing from the voters holds nothing and pays nothing.
    "supporter_not_a_voter": (
        election({"Pool": (50.0, [("v1", 1), ("stranger", 1)], 2)}, 100.0, voters=["v1"]),
        ["Pool"], ["Pool"]),
}


@pytest.mark.parametrize("args, fixed, completed", KEPT.values(), ids=KEPT.keys())
def test_input_the_rule_defines_keeps_its_outcome_within_the_budget(args, fixed, completed):
    for function, expected in zip(FUNCTIONS, (fixed, completed)):
        outcome = function(*args)
        assert outcome == expected
        assert sum(args[2][p] for p in outcome) <= args[5]


@pytest.mark.parametrize("function", FUNCTIONS)
def test_no_fixed_budget_outcome_costs_more_than_the_budget_unless_the_call_raised(function):
    draws = elections.SeededDraws(random.Random(13))
    for _ in range(2000):
        args = elections.repeated_pairs(draws)
        try:
            outcome = function(*args)
        except ValueError:
            continue
        assert sum(args[2][p] for p in outcome) <= args[5], args


def spent(outcome, cost):
    """What the outcome costs, added up in the order bought."""
    total = 0.0
    for project in outcome:
        total += cost[project]
    return total


# Whatever the module does with these, it either refuses them or spends no
# more than the budget, and the completion never takes long (the watchdog
# ends a call that does).
@pytest.mark.timeout(TIMEOUT)
@pytest.mark.parametrize("function", FUNCTIONS, ids=["fixed", "add1"])
def test_no_outcome_costs_more_than_the_budget_unless_the_call_raised(function):
    @PROFILE
    @given(elections.strategy(elections.unpriceable))
    def check(args):
        with native_call_limit():
            try:
                outcome = function(*args)
            except ValueError:
                return
        assert spent(outcome, args[2]) <= args[5]

    check()
