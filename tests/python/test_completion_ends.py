"""Where the completion ends, and that it gets there.

The module finishes on extreme budgets and costs that end the completion
early. Each such election calls both functions in a child interpreter: a call
holds the interpreter lock until it returns, so only a separate process can
be timed out. The results must also equal the model's, which reaches the
same exits within a few reruns.

The completion that skips whole steps ends where the one that takes them all
does. equal_shares_add1 skips the steps whose outcome provably cannot
change; the test-only extension quorin_stepping reruns the rule at every
step. Their results must be identical everywhere: any difference is a fault
in the skipping, never a reason to loosen the comparison.
"""

import math
import pickle
import random
import subprocess
import sys

import pytest
import quorinbindings

import elections
import model
from elections import one_voter_and_big
from outcomes import result_or_error
from quorin.pabulib import read_election

LIMIT_SECONDS = 5
MODEL_RUNS = 100
MAX = sys.float_info.max

CHILD = """
import pickle, sys
import quorinbindings
args = pickle.load(sys.stdin.buffer)
results = []
for function in (quorinbindings.equal_shares_utils, quorinbindings.equal_shares_add1):
    try:
        results.append(function(*args))
    except Exception as error:
        results.append((type(error).__name__, str(error)))
pickle.dump(results, sys.stdout.buffer)
"""

VOTERS = ["ann", "bob"]
BOTH = [("ann", 1), ("bob", 1)]


def election(costs, budget, voters=VOTERS, pairs=None):
    """Projects named by their costs' order; each supported by both voters
    unless `pairs` says otherwise, with totals equal to the sums."""
    projects = [f"p{i}" for i in range(len(costs))]
    pairs = pairs or {}
    approvers = {p: pairs.get(p, BOTH) for p in projects}
    totals = {p: sum(u for _, u in approvers[p]) for p in projects}
    return voters, projects, dict(zip(projects, costs)), approvers, totals, budget


CASES = {
    "infinite_budget_and_a_project_never_funded": election([10.0, 0.0], math.inf),
    "infinite_budget_and_an_infinite_cost": election([math.inf, 10.0], math.inf),
    "nan_budget": election([10.0, 0.0], math.nan),
    "minus_infinite_budget_and_cost": election([10.0, -math.inf], -math.inf),
    "huge_budget_small_costs": election([10.0, 20.0, 0.0], 1e300),
    "huge_budget_huge_costs_and_a_project_never_funded": election([1e300, 1e300, 0.0], 1e308),
    "steps_too_small_to_raise_the_budget": election([1e300, 3e307, 0.0], 1e308),
    "costs_summing_beyond_the_largest_double": election([MAX, MAX, 0.0], MAX),
    "nan_cost": election([math.nan, 10.0], 15.0),
    "int_budget_beyond_2_62": election([10.0, 0.0], 2**62),
    "no_voters_infinite_budget": election([10.0, 0.0], math.inf, voters=[]),
    "negative_budget_and_a_negative_cost_that_fits": election([10.0, -10.0], -5.0),
    "negative_zero_budget_and_zero_costs": election([10.0, 0.0, -0.0], -0.0),
    "int64_utilities_infinite_budget": election(
        [10.0, 20.0, 0.0], math.inf,
        pairs={"p0": [("ann", 2**63 - 1), ("bob", -(2**63))], "p1": [("ann", 2**63 - 1)]}),
    "infinite_costs_infinite_budget_stranger_supporters": election(
        [math.inf, math.inf, 5.0], math.inf, pairs={"p0": [("zed", 1)], "p2": [("zed", 1), ("ann", 1)]}),
}


def module_results(args):
    completed = subprocess.run(
        [sys.executable, "-c", CHILD], input=pickle.dumps(args), capture_output=True,
        timeout=LIMIT_SECONDS, check=True)
    return pickle.loads(completed.stdout)


def model_results(args):
    return [result_or_error(model.equal_shares_utils, args),
            result_or_error(model.equal_shares_add1, args, max_runs=MODEL_RUNS)]


@pytest.mark.timeout(4 * LIMIT_SECONDS)
@pytest.mark.parametrize("args", CASES.values(), ids=CASES.keys())
def test_module_finishes_and_agrees_with_model(args):
    assert module_results(args) == model_results(args)



FOUR = ["a", "b", "c", "d"]

# The project backed by everyone is never affordable, and the free one always
# fits: stepping would rerun until a step stops adding exactly one unit per
# voter, about 2**52 times when the number of voters is a power of two. Only
# skipping finishes these, so their results are stated rather than modelled.
UNSTEPPABLE = {
    "two_voters_infinite_cost": election([math.inf, 0.0], 100.0),
    "four_voters_huge_cost": election(
        [1e300, 0.0], 100.0, voters=FOUR, pairs={"p0": [(v, 1) for v in FOUR]}),
}


@pytest.mark.timeout(4 * LIMIT_SECONDS)
@pytest.mark.parametrize("args", UNSTEPPABLE.values(), ids=UNSTEPPABLE.keys())
def test_module_finishes_completions_too_long_to_step(args):
    assert module_results(args) == [[], []]


# The completion's time follows its outcomes, never the magnitudes of costs
# and utilities: stepping one unit at a time would take hours on each.
LARGE_MAGNITUDES = {
    f"utility_2^{k}_cost_{cost:.0e}": one_voter_and_big(cost, 2**k)
    for k in (24, 40, 50) for cost in (1e9, 1e12, 1e15, 1e18)
}
LARGE_MAGNITUDES["utility_2^51-1_cost_1e15"] = one_voter_and_big(1e15, 2**51 - 1)


@pytest.mark.timeout(4 * LIMIT_SECONDS)
@pytest.mark.parametrize("args", LARGE_MAGNITUDES.values(), ids=LARGE_MAGNITUDES.keys())
def test_completion_time_does_not_grow_with_magnitudes(args):
    assert module_results(args) == [["T1", "T2"], ["T1", "T2"]]


@pytest.mark.timeout(4 * LIMIT_SECONDS)
def test_totals_beyond_exact_vote_counts_are_refused_at_once():
    refusal = ("ValueError", "approvers_utilities['Big'] gives a voter a utility too large for exact "
                             "vote counts (at most 2^51 - 1)")
    assert module_results(one_voter_and_big(1e9, 2**52)) == [refusal, refusal]


# Found by fuzzing, each stepped for hours: a payment error that grew with
# the shares beside a tiny cost; a supporter charged all it held, whose
# nothing was bounded by roundings of its budget; proofs from the same
# length failing short of a change again and again; an exact count a
# rounding above a stored value, bounded as if it could be below. Costs of 2^53 and
# shares near 2^51, projects of cost 0 that always fit, strangers among
# the supporters.
FOUND_BY_FUZZING = {
    "tiny_cost_beside_large_shares": (
        (["bob", "ff", "cem", "dan", "ann"], ["Clinic", "Clinic", "Dam", "Pool", "Clinic", "Park", "P"],
         {"Pool": 255.0, "Dam": 1.1945774316841202e-299, "Clinic": 239.0, "P": 1e14, "Park": -1e300},
         {"Pool": [], "Dam": [("bob", 7), ("ff", 7), ("ann", 6), ("eve", 0), ("nul", 7)],
          "Clinic": [("nul", 7)], "P": [("bob", 65536), ("nul", 6), ("ff", 7)]},
         {"P": 65549, "Pool": 0, "Dam": 27, "Clinic": 7, "Park": 1}, 1e14),
        [["Dam"], ["P", "Dam"]]),
    "charged_all_it_held_near_2^51": (
        (["dan", "dan", "ff", "ann", "dan", "eve"], ["Small", "Bridge", "Clinic", "Park", "P"],
         {"Small": 2.0, "Clinic": 0.0, "P": 2.0**53, "Bridge": 2.0**53, "Park": -0.0},
         {"Small": [("dan", 7)], "Clinic": [], "P": [("ann", 1), ("bob", 7), ("ff", 7), ("dan", 0), ("cem", 7)],
          "Bridge": [("ann", 1), ("bob", 7), ("ff", 7), ("dan", 7), ("cem", 7), ("eve", 7)],
          "Park": [("eve", -2)]},
         {"Small": 7, "Clinic": 0, "P": 22, "Bridge": 36, "Park": -2}, 1e16),
        [["Small"], ["Bridge", "Small"]]),
    # P's and Fe's counts are each a rounding above 7, their stored value:
    # P, first in the scan, stops it before Fe at every share.
    "count_a_rounding_above_a_whole_number": (
        (["cem", "ann", "ff", "ff", "ff"], ["P", "Bridge", "Fe", "P", "P", "Clinic", "Free"],
         {"Free": 0.0, "Fe": 17.0, "Clinic": 1e11, "P": 157.0, "Bridge": -1.4522639343528581e231},
         {"Free": [("ann", 0)], "Fe": [("ff", 7)], "Clinic": [("ff", 7)], "P": [("ff", 7)],
          "Bridge": [("ff", 7)]},
         {"Free": 0, "Fe": 7, "Clinic": 7, "P": 7, "Bridge": 7}, 239.0),
        [["Fe"], ["P", "Fe"]]),
}


@pytest.mark.timeout(4 * LIMIT_SECONDS)
@pytest.mark.parametrize("args, expected", FOUND_BY_FUZZING.values(), ids=FOUND_BY_FUZZING.keys())
def test_completions_found_slow_by_fuzzing_finish(args, expected):
    assert module_results(args) == expected


# Stepping through more runs than this is too slow for a random election;
# the shared ones may take more (one takes 51,517 steps).
MAX_STEPPING_RUNS = 20_000
MAX_STEPPING_RUNS_SHARED = 100_000
INSTANCES_PER_FAMILY = 10_000
# 22,002 steps of about 10 ms each: the benchmark compares it instead.
SLOW_TO_STEP = {"Hungary_Budapest_2024.pb"}


def stepping(quorin_stepping, args, max_runs=MAX_STEPPING_RUNS):
    return result_or_error(quorin_stepping.equal_shares_add1_stepping, (*args, max_runs))


TOO_MANY_RUNS = ("ValueError", "stepping needs more runs than allowed")


@pytest.mark.timeout(600)
@pytest.mark.parametrize("family", sorted(elections.STEPPING_FAMILIES))
def test_skipping_agrees_with_stepping_on_random_elections(family, quorin_stepping):
    generate = elections.STEPPING_FAMILIES[family]
    too_long = 0
    for seed in range(INSTANCES_PER_FAMILY):
        args = generate(elections.SeededDraws(random.Random(f"{family}-{seed}")))
        expected = stepping(quorin_stepping, args)
        if expected == TOO_MANY_RUNS:
            too_long += 1
            continue
        assert result_or_error(quorinbindings.equal_shares_add1, args) == expected, (family, seed, args)
    # Only the awkward family (huge budgets, costs of every sign) has any.
    assert too_long <= INSTANCES_PER_FAMILY // 20


@pytest.mark.timeout(600)
def test_skipping_agrees_with_stepping_on_shared_elections(pabulib_dir, quorin_stepping):
    for path in sorted(pabulib_dir.glob("*.pb")):
        if path.name in SLOW_TO_STEP:
            continue
        args = read_election(path).arguments()
        assert quorinbindings.equal_shares_add1(*args) == stepping(quorin_stepping, args, MAX_STEPPING_RUNS_SHARED), path.name


@pytest.mark.timeout(60)
@pytest.mark.parametrize("args, expected", [
    # Big is affordable only once each voter holds 1e9: stepping would rerun
    # a billion times to find that the outcome then overshoots.
    ((["v1"], ["Big", "Free"], {"Big": 1e9, "Free": 0.0}, {"Big": [("v1", 1)]}, {"Big": 1}, 10.0), []),
    # Never affordable at all: the steps run out at 2**53.
    ((["v1"], ["Big", "Free"], {"Big": float("inf"), "Free": 0.0}, {"Big": [("v1", 1)]}, {"Big": 1},
      10.0), []),
    # Supported only by someone who holds nothing, beside a winner.
    ((["v1", "v2", "v3"], ["Big", "Free", "Y"], {"Big": 1e17, "Free": 0.0, "Y": 3.0},
      {"Big": [("stranger", 1)], "Y": [("v1", 1)]}, {"Big": 1, "Y": 1}, 12.0), ["Y"]),
    # T1 and T2 tie with each other, and with Big wherever it is affordable:
    # stepping would rerun about as many times as Big costs.
    *[(one_voter_and_big(big), ["T1", "T2"]) for big in (1e12, 1e15, 1e18, float("inf"))],
], ids=["affordable_after_a_billion_steps", "never_affordable", "supported_by_a_stranger",
        "ties_beside_big_1e12", "ties_beside_big_1e15", "ties_beside_big_1e18", "ties_beside_infinite_big"])
def test_completions_that_stepping_could_not_finish(args, expected):
    assert quorinbindings.equal_shares_add1(*args) == expected
