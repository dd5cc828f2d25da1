"""Random elections, built once for every suite that needs them, and the
worked election more than one suite uses.

Each family takes a source of draws and returns the six positional
arguments (voters, projects, cost, approvers_utilities, total_utility,
total_budget). The same family serves the seeded suites, through
SeededDraws over a random.Random (a seed rebuilds the election), and the
property-based ones, through strategy(), where Hypothesis makes every draw
and shrinks a failing election to a small one. Sizes stay small so that one
instance runs in milliseconds, and the tidy families keep costs small against
the budget so that the add-one completion ends in a modest number of steps.
"""

import math
import os
import struct
import sys

from hypothesis import HealthCheck, settings
from hypothesis import strategies as st

INT64_MIN = -(2**63)
INT64_MAX = 2**63 - 1


class SeededDraws:
    """Draws from a random.Random; each one is the Random call of the same name."""

    def __init__(self, rng):
        self._rng = rng

    def integer(self, low, high):
        return self._rng.randint(low, high)

    def real(self, low, high):
        return self._rng.uniform(low, high)

    def fraction(self):
        return self._rng.random()

    def pick(self, options):
        return self._rng.choice(options)

    def picks(self, options, count):
        """`count` of `options`, with repeats."""
        return self._rng.choices(options, k=count)

    def sample(self, items, count):
        """`count` of `items`, without repeats, in random order."""
        return self._rng.sample(items, count)

    def shuffled(self, items):
        items = list(items)
        self._rng.shuffle(items)
        return items

    def any_float(self):
        """Any double, NaN and the infinities included."""
        return struct.unpack("<d", self._rng.getrandbits(64).to_bytes(8, "little"))[0]


class HypothesisDraws:
    """The same draws made by Hypothesis, which can shrink each of them."""

    def __init__(self, draw):
        self._draw = draw

    def integer(self, low, high):
        return self._draw(st.integers(low, high))

    def real(self, low, high):
        return self._draw(st.floats(low, high))

    def fraction(self):
        return self._draw(st.floats(0.0, 1.0, exclude_max=True))

    def pick(self, options):
        return self._draw(st.sampled_from(options))

    def picks(self, options, count):
        return self._draw(st.lists(st.sampled_from(options), min_size=count, max_size=count))

    def sample(self, items, count):
        return self._draw(st.permutations(items))[:count]

    def shuffled(self, items):
        return self._draw(st.permutations(items))

    def any_float(self):
        return self._draw(st.floats())


def strategy(family):
    """The Hypothesis strategy that draws the family's elections."""
    return st.composite(lambda draw: family(HypothesisDraws(draw)))()


# The tests run a fixed profile (derandomized, a fixed number of examples);
# QUORIN_PROPERTY_PROFILE=long makes a longer, randomized local run.
settings.register_profile(
    "properties-ci", max_examples=2500, derandomize=True, database=None, deadline=None,
    suppress_health_check=[HealthCheck.too_slow])
settings.register_profile(
    "properties-long", max_examples=50_000, deadline=None,
    suppress_health_check=[HealthCheck.too_slow])
PROFILE_NAME = "properties-" + os.environ.get("QUORIN_PROPERTY_PROFILE", "ci")
PROFILE = settings.get_profile(PROFILE_NAME)
# For pytest-timeout: what one property-based test may take under the profile.
TIMEOUT = 600 if PROFILE_NAME == "properties-ci" else 24 * 3600


def is_utf8(raw):
    try:
        raw.decode("utf-8")
    except UnicodeDecodeError:
        return False
    return True


def _names(prefix, count):
    return [f"{prefix}{i}" for i in range(count)]


def _supporters(d, voters):
    return d.shuffled(d.sample(voters, d.integer(1, len(voters))))


def tie_free(d):
    """Distinct irregular costs and large random utilities: ties are practically impossible."""
    voters = _names("v", d.integer(1, 12))
    projects = _names("p", d.integer(1, 8))
    costs = set()
    while len(costs) < len(projects):
        costs.add(d.real(1.0, 10.0))
    cost = dict(zip(projects, d.sample(sorted(costs), len(costs))))
    approvers = {}
    total = {}
    for p in projects:
        pairs = [(v, d.integer(1, 10**6)) for v in _supporters(d, voters)]
        approvers[p] = pairs
        total[p] = sum(u for _, u in pairs)
    budget = d.real(0.3, 1.5) * sum(cost.values())
    return voters, projects, cost, approvers, total, budget


def tie_heavy(d):
    """Small integer costs and utilities drawn from a few templates, so that
    effective vote counts, costs and total utilities often coincide."""
    voters = _names("v", d.integer(1, 12))
    projects = _names("p", d.integer(1, 8))
    templates = [
        (d.integer(1, 6), d.integer(1, 3), d.integer(1, min(3, len(voters))))
        for _ in range(d.integer(1, 3))
    ]
    cost = {}
    approvers = {}
    total = {}
    for p in projects:
        price, utility, supporters = d.pick(templates)
        if d.fraction() < 0.3:
            utility = d.integer(1, 3)
        pairs = [(v, utility) for v in d.sample(voters, supporters)]
        cost[p] = price
        approvers[p] = pairs
        total[p] = sum(u for _, u in pairs)
    budget = d.pick([
        d.integer(1, 2 * sum(cost.values())),
        len(voters) * d.integer(1, 12),
        float(sum(cost.values())),
    ])
    return voters, projects, cost, approvers, total, budget


def _identifier(d, raw):
    """One name in any of the forms the module accepts for an identifier."""
    form = d.fraction()
    if form < 0.6 and is_utf8(raw):
        return raw.decode("utf-8")
    if form < 0.8:
        return raw
    return bytearray(raw)


def _key(d, raw):
    """A map key naming raw: bytearray is unhashable, so str or bytes only."""
    if d.fraction() < 0.7 and is_utf8(raw):
        return raw.decode("utf-8")
    return raw


def _awkward_cost(d):
    kind = d.fraction()
    if kind < 0.55:
        return float(d.integer(1, 8))
    if kind < 0.7:
        return d.real(0.5, 8.0)
    if kind < 0.8:
        return d.pick([0.0, -0.0])
    if kind < 0.9:
        return -float(d.integer(1, 5))
    if kind < 0.985:
        return math.nan
    return math.inf


def _awkward_utility(d):
    """Mostly small, sometimes zero or negative, rarely so large that the
    conversion to double rounds it."""
    if d.fraction() < 0.05:
        return d.pick([2**53 + 1, 2**62 + 1, -(2**62) - 1])
    return d.pick([1, 1, 2, 3, 5, 0, -1, -2])


def _awkward_budget(d, cost):
    fundable = sum(c for c in cost.values() if c > 0 and c != math.inf)
    kind = d.fraction()
    if kind < 0.6:
        return d.real(0.0, 2.0) * max(fundable, 1.0)
    if kind < 0.7:
        return 0.0
    if kind < 0.8:
        return -d.real(0.0, 10.0)
    if kind < 0.9:
        return float(d.integer(0, 3 * max(int(fundable), 1)))
    return d.pick([math.inf, -math.inf, math.nan, 1e300])


def awkward(d):
    """Inputs outside the tidy domain: supporters absent from the voters,
    duplicate voters and projects, costs of zero, below zero or NaN, zero and
    negative utilities, totals unequal to the sum of utilities, non-positive
    budgets, identifiers as str, bytes or bytearray (some not valid UTF-8),
    map keys that collide as bytes, and map entries missing where they are
    never read. Now and then an entry is missing where it is read."""
    voter_names = [v.encode() for v in _names("v", d.integer(0, 8))]
    stranger_names = [s.encode() for s in _names("s", d.integer(0, 2))]
    project_names = [p.encode() for p in _names("p", d.integer(1, 8))]
    if d.fraction() < 0.2:
        project_names[-1] = "\u00e9p".encode()
    if d.fraction() < 0.1:
        project_names[0] = b"\xffp"

    voters = [_identifier(d, v) for v in voter_names]
    for _ in range(d.integer(0, 3)):
        if voter_names:
            voters.append(_identifier(d, d.pick(voter_names)))
    voters = d.shuffled(voters)

    listed = list(project_names)
    for _ in range(d.integer(0, 2)):
        listed.append(d.pick(project_names))
    projects = [_identifier(d, p) for p in d.shuffled(listed)]

    supporters_pool = voter_names + stranger_names
    cost = {}
    approvers = {}
    total = {}
    for p in project_names:
        c = _awkward_cost(d)
        first_key = _key(d, p)
        cost[first_key] = c
        if isinstance(first_key, str) and d.fraction() < 0.1:
            cost[p] = _awkward_cost(d)
        pairs = []
        if supporters_pool and d.fraction() < 0.9:
            for v in d.picks(supporters_pool, d.integer(1, 4)):
                pairs.append((_identifier(d, v), _awkward_utility(d)))
        read_pairs = c > 0
        if not read_pairs and d.fraction() < 0.5:
            continue
        approvers[_key(d, p)] = pairs
        read_total = read_pairs and bool(pairs)
        if not read_total and d.fraction() < 0.5:
            continue
        utility_sum = sum(u for _, u in pairs)
        stated = d.pick([utility_sum, utility_sum, utility_sum + d.integer(-3, 3), 0, -1])
        total[_key(d, p)] = _clamped(stated)

    if d.fraction() < 0.04:
        victim = d.pick(project_names)
        mapping = d.pick((cost, approvers, total))
        for k in list(mapping):
            if (k.encode() if isinstance(k, str) else k) == victim:
                del mapping[k]
    budget = _awkward_budget(d, cost)
    return voters, projects, cost, approvers, total, budget


def _clamped(value):
    return max(INT64_MIN, min(INT64_MAX, value))


# The wild family's names and values: every identifier form, names that are
# empty or not valid UTF-8, and the numbers at the edges of doubles and int64.
VOTER_NAMES = [b"ann", b"bob", b"cem", b"", "\u00e9va".encode(), b"\xffx"]
PROJECT_NAMES = [b"Park", b"Pool", b"Quay", b"", "\u20ac".encode(), b"\xfe"]
SPECIAL_NUMBERS = [math.nan, math.inf, -math.inf, 0.0, -0.0, 1e300, -1e300,
                   sys.float_info.max, -sys.float_info.max, 5e-324, 2.0**53, 0.1]
SPECIAL_INTEGERS = [0, -1, INT64_MAX, INT64_MIN, -INT64_MAX, 2**53 + 1]


def _identifier_forms(names):
    """Every accepted form of each name: str (when valid UTF-8), bytes, bytearray."""
    forms = []
    for raw in names:
        if is_utf8(raw):
            forms.append(raw.decode("utf-8"))
        forms += [raw, bytearray(raw)]
    return forms


def _key_forms(raw):
    """Map keys for raw; bytearray is unhashable."""
    return [raw.decode("utf-8"), raw] if is_utf8(raw) else [raw]


VOTER_FORMS = _identifier_forms(VOTER_NAMES)
PROJECT_FORMS = _identifier_forms(PROJECT_NAMES)


def _weighted(d, ordinary, *awkward_ones):
    """`ordinary` seven times in ten, otherwise one of the awkward ones;
    shrinks to ordinary."""
    if d.integer(0, 9) < 7:
        return ordinary(d)
    return d.pick(awkward_ones)(d)


def _wild_number(d):
    return _weighted(d, lambda d: float(d.integer(0, 30)), lambda d: d.pick(SPECIAL_NUMBERS),
                     lambda d: d.integer(-10, 10), lambda d: d.any_float())


def _wild_budget(d):
    return _weighted(d, lambda d: float(d.integer(0, 120)), lambda d: d.pick(SPECIAL_NUMBERS),
                     lambda d: d.any_float(), lambda d: d.integer(-(2**70), 2**70),
                     lambda d: d.pick([False, True]))


def _wild_utility(d):
    return _weighted(d, lambda d: d.integer(1, 5), lambda d: d.integer(-3, 0),
                     lambda d: d.pick(SPECIAL_INTEGERS), lambda d: d.integer(INT64_MIN, INT64_MAX),
                     lambda d: d.pick([False, True]))


def _wild_pair(d):
    """A pair as a tuple or as a two-item list."""
    voter, utility = d.pick(VOTER_FORMS), _wild_utility(d)
    return [voter, utility] if d.pick([False, True]) else (voter, utility)


def _seldom_empty(d, forms):
    """Up to eight identifiers, none one time in ten."""
    if d.integer(0, 9) == 0:
        return []
    return [d.pick(forms) for _ in range(d.integer(1, 8))]


def _present(d):
    return d.integer(0, 19) < 19


def wild(d):
    """Elections of every shape: NaN, infinite, signed-zero, negative and
    huge costs and budgets; utilities at 0, below 0 and at the int64 limits;
    totals unequal to the sums of utilities, or missing where they are never
    read; supporters missing from the voters; duplicate voters, projects and
    pairs; identifiers as str, bytes and bytearray, some not valid UTF-8;
    and empty everything. Every value converts."""
    voters = _seldom_empty(d, VOTER_FORMS)
    projects = _seldom_empty(d, PROJECT_FORMS)
    cost, approvers, totals = {}, {}, {}
    for raw in d.shuffled(PROJECT_NAMES):
        pairs = [_wild_pair(d) for _ in range(d.integer(0, 6))]
        utility_sum = sum(int(u) for _, u in pairs)
        keys = _key_forms(raw)
        # One or two entries for the same bytes, under str or bytes keys.
        if _present(d):
            for _ in range(d.integer(1, 2)):
                cost[d.pick(keys)] = _wild_number(d)
        if _present(d):
            for _ in range(d.integer(1, 2)):
                approvers[d.pick(keys)] = pairs
        if _present(d):
            for _ in range(d.integer(1, 2)):
                # Mostly the sum of the utilities, as in well-formed input.
                kind = d.pick(["sum", "sum", "near_sum", "special"])
                if kind == "special":
                    total = d.pick(SPECIAL_INTEGERS)
                else:
                    total = _clamped(utility_sum + (d.integer(-3, 3) if kind == "near_sum" else 0))
                totals[d.pick(keys)] = total
    return voters, projects, cost, approvers, totals, _wild_budget(d)


def well_formed(d):
    """Distinct voters, positive costs and utilities, totals equal to the sums:
    the rule's own domain, where ties and long walks are common."""
    voter_count = d.integer(1, 8)
    voters = _names("v", voter_count)
    projects = _names("p", d.integer(1, 6))
    cost, approvers, totals = {}, {}, {}
    for p in projects:
        cost[p] = float(d.integer(1, 12))
        pairs = [(v, d.integer(1, 4)) for v in d.sample(voters, d.integer(1, voter_count))]
        approvers[p] = pairs
        totals[p] = sum(u for _, u in pairs)
    total_cost = sum(cost.values())
    budget = d.pick([
        lambda d: d.integer(2, 20) * total_cost / 10,
        lambda d: d.real(0.3 * total_cost, 2 * total_cost),
        lambda d: float(d.integer(1, 12) * voter_count),
    ])(d)
    return voters, projects, cost, approvers, totals, budget


# The families the module is compared with the model on.
FAMILIES = {
    "tie_free": tie_free,
    "tie_heavy": tie_heavy,
    "awkward": awkward,
    "wild": wild,
    "well_formed": well_formed,
}


# Families for the completion that skips steps: elections whose completion
# takes many whole steps, and elections built to sit on the edges where a
# skip could go wrong.

def long_completion(d):
    """Projects backed by a few voters among many: each voter's share must
    grow many whole steps before such a project becomes affordable, while
    the budget would fit several of them."""
    voters = _names("v", d.integer(3, 12))
    projects = _names("p", d.integer(2, 9))
    cost = {p: float(d.integer(20, 400)) for p in projects}
    approvers = {}
    total = {}
    for p in projects:
        backers = d.sample(voters, d.integer(1, 3))
        pairs = [(v, d.integer(1, 4)) for v in backers]
        approvers[p] = pairs
        total[p] = sum(u for _, u in pairs)
    budget = d.real(0.3, 0.9) * sum(cost.values())
    return voters, projects, cost, approvers, total, budget


def budget_edges(d):
    """Affordability that flips exactly at a whole share; pairs of projects
    whose effective votes tie at every share; voters charged differently, so
    that their budgets, and their order in payment walks, cross as the share
    grows."""
    voters = _names("v", d.integer(3, 10))
    projects = []
    cost = {}
    approvers = {}
    for p in _names("p", d.integer(2, 7)):
        supporters = d.sample(voters, d.integer(1, min(4, len(voters))))
        kind = d.integer(0, 2)
        if kind == 0:
            # Exactly affordable once every supporter holds a whole `share`.
            cost[p] = float(len(supporters) * d.integer(3, 40))
            approvers[p] = [(v, 1) for v in supporters]
        elif kind == 1:
            # A twin with its own supporters and the same cost and utilities.
            twin = p + "t"
            others = [v for v in voters if v not in supporters] or supporters
            size = min(len(supporters), len(others))
            utilities = [d.integer(1, 3) for _ in range(size)]
            cost[p] = cost[twin] = float(d.integer(10, 200))
            approvers[p] = list(zip(supporters[:size], utilities))
            approvers[twin] = list(zip(others[:size], utilities))
            projects.append(twin)
        else:
            cost[p] = float(d.integer(10, 300))
            approvers[p] = [(v, d.integer(1, 9)) for v in supporters]
        projects.append(p)
    projects = d.shuffled(projects)
    total = {p: sum(u for _, u in pairs) for p, pairs in approvers.items()}
    budget = float(round(d.real(0.3, 0.9) * sum(cost.values())))
    return voters, projects, cost, approvers, total, budget


# Skipping is compared with stepping on three of the model's families and these two.
STEPPING_FAMILIES = {
    **{name: FAMILIES[name] for name in ("tie_free", "tie_heavy", "awkward")},
    "long_completion": long_completion,
    "budget_edges": budget_edges,
}


# Families for the promise that no outcome costs more than the budget:
# input on which a rule that trusted it would overspend.

def repeated_pairs(d):
    """A voter listed twice for one project, costs and budgets at the edges
    of doubles."""
    voters = _names("v", d.integer(1, 6))
    projects = _names("p", d.integer(1, 6))
    cost = {p: d.pick([1.0, 3.0, 10.0, 1e300, math.inf, d.real(0, 20)]) for p in projects}
    approvers = {}
    for p in projects:
        pairs = [(v, d.integer(1, 3)) for v in d.sample(voters, d.integer(1, len(voters)))]
        if d.fraction() < 0.3:
            pairs += [d.pick(pairs)] * d.integer(1, 5)
        approvers[p] = pairs
    totals = {p: sum(u for _, u in pairs) for p, pairs in approvers.items()}
    budget = d.pick([math.nan, 1e308, 1e300, d.real(0, 50), float(len(voters))])
    return voters, projects, cost, approvers, totals, budget


TINY_COSTS = [5e-324, 1e-320, 1e-310, sys.float_info.min, 1e-306, 1e-300]
LARGE_COSTS = [1e6, 1e9, 1e12, 1e15, 1e18, math.inf]


def _unpriceable_utility(d):
    return d.pick([
        lambda d: d.integer(1, 5),
        lambda d: 0,
        lambda d: d.integer(-5, -1),
        lambda d: 2 ** d.integer(0, 62),
        lambda d: d.integer(1, INT64_MAX),
        lambda d: d.pick([INT64_MAX, 2**51 - 1, 2**51, 2**52 - 1, 2**53 + 1]),
    ])(d)


def _unpriceable_cost(d):
    return d.pick([
        lambda d: float(d.integer(1, 100)),
        lambda d: d.pick(TINY_COSTS + LARGE_COSTS),
        lambda d: d.real(5e-324, 1e-290),
    ])(d)


def _mistaken_total(d, utility_sum):
    mistake = d.pick(["sum", "sum", "sum", "plus", "minus", "double", "zero", "negated"])
    if mistake == "plus":
        return utility_sum + d.integer(1, 100)
    if mistake == "minus":
        return utility_sum - d.integer(1, 100)
    return {"sum": utility_sum, "double": 2 * utility_sum, "zero": 0, "negated": -utility_sum}[mistake]


def unpriceable(d):
    """Built to make the rule's arithmetic fail: costs whose payments
    underflow, supporters whose utilities sum to 0, totals unlike the sum of
    their pairs, negative utilities, and utilities from 1 up to the int64
    limit against costs up to 1e18 and beyond."""
    voter_count = d.integer(1, 6)
    voters = _names("v", voter_count)
    projects = _names("p", d.integer(1, 6))
    cost, approvers, totals = {}, {}, {}
    for p in projects:
        cost[p] = _unpriceable_cost(d)
        pairs = [(v, _unpriceable_utility(d)) for v in d.sample(voters, d.integer(1, voter_count))]
        approvers[p] = pairs
        totals[p] = _clamped(_mistaken_total(d, sum(u for _, u in pairs)))
    budget = d.pick([lambda d: float(d.integer(1, 120)), lambda d: d.pick([2.0, 60.0, 1e12, 1e18])])(d)
    return voters, projects, cost, approvers, totals, budget


def one_voter_and_big(big_cost, big_utility=1):
    """T1 and T2 are bought at once; Big, which the one voter values at
    `big_utility`, only once the voter's share reaches its cost, so stepping
    would rerun about that many times."""
    return (["v1"], ["T1", "T2", "Big", "Free"],
            {"T1": 10.0, "T2": 10.0, "Big": big_cost, "Free": 0.0},
            {"T1": [("v1", 1)], "T2": [("v1", 1)], "Big": [("v1", big_utility)]},
            {"T1": 1, "T2": 1, "Big": big_utility}, 20.0)
