"""How Python arguments become the rule's containers.

Each of the six argument positions given each wrong kind of value must
raise exactly: the incompatible-arguments TypeError when the value does not
convert, or, unchanged, the exception that the argument object itself
raised while it was being consumed. In no case may the rule run. The base election of those cases shows that: its budget records
whether it was converted, and since arguments convert in order and the rule
runs only after all six did, an unconverted budget means the rule never
ran; when the budget itself is the wrong value, a call that reached the rule
would have raised IndexError for the listed project that has no cost.

Accepted forms, as users meet them, give the outcome their plain
equivalents give.

Last, the module's own conversion against pybind11's stock casters (the
test-only extension offers the same two functions through them): on
thousands of generated argument sets that mix exact types, subclasses,
other mappings and sequences, values that do not convert and caller hooks
that record their calls, both give the same result, the same exception type
and message, and the same hook calls in the same order.
"""

import collections
import collections.abc
import decimal
import fractions
import random
import re
import types
from dataclasses import dataclass
from typing import Callable

import pytest
import quorinbindings
from quorinbindings import equal_shares_add1, equal_shares_utils

from hostile_arguments import ItemsMapping, WatchedBudget

FUNCTIONS = [equal_shares_utils, equal_shares_add1]
VOTERS, PROJECTS, COST, APPROVERS, TOTALS, BUDGET = range(6)
POSITION_NAMES = ["voters", "projects", "cost", "approvers_utilities", "total_utility", "total_budget"]


def base_arguments():
    # "Ghost" is listed without a cost, so the rule would raise IndexError.
    return [["ann"], ["Ghost"], {}, {}, {}, WatchedBudget()]


class Broken(Exception):
    """Raised by argument objects; tests check that this very instance arrives."""


class RaisingNumber:
    """Every conversion hook fails."""

    def __float__(self):
        raise Broken("__float__")

    def __index__(self):
        raise Broken("__index__")

    def __int__(self):
        raise Broken("__int__")


class RaisingFloat:
    def __float__(self):
        raise Broken("__float__")


class RaisingIndex:
    def __index__(self):
        raise Broken("__index__")


class RaisingInt:
    def __int__(self):
        raise Broken("__int__")


class RaisingIterator:
    """A plain iterator (not a generator): a kind the sequence conversion refuses."""

    def __init__(self, first):
        self.first = first
        self.advanced = False

    def __iter__(self):
        return self

    def __next__(self):
        if self.advanced:
            raise Broken("iterator")
        self.advanced = True
        return self.first


class RaisingSequence(collections.abc.Sequence):
    """Two items long; reading the second raises."""

    def __init__(self, first, error):
        self.first = first
        self.error = error

    def __len__(self):
        return 2

    def __getitem__(self, index):
        if index == 0:
            return self.first
        if index == 1:
            raise self.error
        raise IndexError(index)


class RaisingLength(collections.abc.Sequence):
    def __init__(self, error):
        self.error = error

    def __len__(self):
        raise self.error

    def __getitem__(self, index):
        raise IndexError(index)


def raising_generator(first, error):
    yield first
    raise error


def raising_map(first, error):
    """A map object whose function fails on the second element."""
    def element(index):
        if index:
            raise error
        return first
    return map(element, range(2))


def raising(error):
    def fail():
        raise error
    return fail


# What a case expects: the incompatible-arguments TypeError, the very
# exception instance its argument raised, or an error the interpreter builds.
INCOMPATIBLE = "incompatible"


@dataclass(frozen=True)
class Raised:
    type: type
    message: str


@dataclass(frozen=True)
class Case:
    position: int
    kind: str
    # Returns the wrong value and what the call must raise.
    make: Callable[[], tuple]

    @property
    def id(self):
        return f"{POSITION_NAMES[self.position]}-{self.kind}"


def refused(value):
    return lambda: (value, INCOMPATIBLE)


def refused_fresh(build):
    """For values with state: each test gets its own."""
    return lambda: (build(), INCOMPATIBLE)


def propagated(build):
    """`build(error)` returns a value that raises `error` while it is consumed."""
    def make():
        error = Broken("consumed")
        return build(error), error
    return make


def pairs_of(utility):
    return {"Ghost": [("ann", utility)]}


# The same wrong value in every position.
WHOLE_VALUES = {
    "none": None,
    "str": "ann",
    "bytes": b"ann",
    "list_of_pairs": [("Ghost", 1)],
    "object": object(),
}

# Elements of an identifier: voters, projects, map keys, the voter of a pair.
WRONG_IDENTIFIERS = {
    "int": 7,
    "float": 1.5,
    "none": None,
    "lone_surrogate": "\ud800",
    "tuple": ("ann",),
}

# Values that are no double: costs and the budget.
WRONG_FLOATS = {
    "str": "10",
    "none": None,
    "complex": 1j,
    "int_beyond_double": 10**400,
    "list": [10.0],
    "all_hooks_raise": RaisingNumber(),
    "float_hook_raises": RaisingFloat(),
    "index_hook_raises": RaisingIndex(),
    "only_int_hook": RaisingInt(),
}

# Values that are no signed 64-bit integer: utilities and total utilities.
WRONG_INTEGERS = {
    "float": 1.0,
    "int_2_63": 2**63,
    "int_below_minus_2_63": -(2**63) - 1,
    "str": "1",
    "none": None,
    "all_hooks_raise": RaisingNumber(),
    "index_hook_raises": RaisingIndex(),
    "int_hook_raises": RaisingInt(),
    "only_float_hook": RaisingFloat(),
}

# Supporter entries that are not a two-item (identifier, integer) sequence.
WRONG_PAIRS = {
    "one_item": ("ann",),
    "three_items": ("ann", 1, 2),
    "two_char_str": "a1",
    "two_bytes": b"a\x01",
    "dict": {"ann": 1},
    "set": {"ann"},
    "none": None,
    "reversed": (1, "ann"),
}

CASES = (
    [Case(position, f"whole_{kind}", refused(value))
     for position in range(6) for kind, value in WHOLE_VALUES.items()]
    + [Case(position, "whole_int", refused(7)) for position in (VOTERS, PROJECTS, COST, APPROVERS, TOTALS)]
    # A dict is no sequence, and its values here are no pair lists.
    + [Case(position, "whole_dict", refused({"ann": 1})) for position in (VOTERS, PROJECTS, APPROVERS)]
    + [Case(position, "whole_raising_iterator", refused_fresh(lambda: RaisingIterator("Ghost")))
       for position in (VOTERS, PROJECTS, COST, APPROVERS, TOTALS)]
    + [Case(PROJECTS, "whole_list_iterator", refused_fresh(lambda: iter(["Ghost"])))]
    + [Case(BUDGET, f"budget_{kind}", refused(value)) for kind, value in WRONG_FLOATS.items()]
    + [Case(COST, f"cost_{kind}", refused({"Ghost": value})) for kind, value in WRONG_FLOATS.items()]
    + [Case(APPROVERS, f"utility_{kind}", refused(pairs_of(value)))
       for kind, value in WRONG_INTEGERS.items()]
    + [Case(TOTALS, f"total_{kind}", refused({"Ghost": value})) for kind, value in WRONG_INTEGERS.items()]
    + [Case(APPROVERS, f"pair_{kind}", refused({"Ghost": [value]})) for kind, value in WRONG_PAIRS.items()]
    + [Case(APPROVERS, f"pairs_{kind}", refused({"Ghost": value})) for kind, value in {
        "str": "ann",
        "none": None,
        "one_bare_pair": ("ann", 1),
    }.items()]
    + [Case(APPROVERS, "pairs_raising_iterator", refused_fresh(lambda: {"Ghost": RaisingIterator(("ann", 1))}))]
    + [Case(VOTERS, f"element_{kind}", refused(["ann", value])) for kind, value in WRONG_IDENTIFIERS.items()]
    + [Case(VOTERS, "first_element_lone_surrogate", refused(["\ud800"]))]
    # A wrong entry before or after a good one.
    + [Case(COST, "cost_str_before_a_good_one", refused({"Ghost": "10", "Other": 45.0})),
       Case(COST, "cost_all_hooks_raise_before_a_good_one", refused({"Ghost": RaisingNumber(), "Other": 45.0})),
       Case(TOTALS, "total_int_below_minus_2_63_after_a_good_one", refused({"Other": 1, "Ghost": -(2**63) - 1})),
       Case(TOTALS, "total_all_hooks_raise_before_a_good_one", refused({"Ghost": RaisingNumber(), "Other": 1})),
       Case(APPROVERS, "utility_float_before_a_good_pair_list",
            refused({"Ghost": [("ann", 1.0)], "Other": [("ann", 1)]}))]
    + [Case(PROJECTS, f"element_{kind}", refused([value])) for kind, value in WRONG_IDENTIFIERS.items()]
    + [Case(position, f"key_{kind}", refused({value: default}))
       for position, default in ((COST, 1.0), (APPROVERS, [("ann", 1)]), (TOTALS, 1))
       for kind, value in WRONG_IDENTIFIERS.items()]
    + [Case(APPROVERS, f"pair_voter_{kind}", refused({"Ghost": [(value, 1)]}))
       for kind, value in WRONG_IDENTIFIERS.items()]
    # Sequences, generators and the accepted iterables that raise midway.
    + [Case(position, kind, propagated(build))
       for position in (VOTERS, PROJECTS)
       for kind, build in {
           "generator_raises": lambda error: raising_generator("Ghost", error),
           "map_raises": lambda error: raising_map("Ghost", error),
           "zip_raises": lambda error: zip(raising_generator("Ghost", error)),
           "sequence_item_raises": lambda error: RaisingSequence("Ghost", error),
           "sequence_length_raises": lambda error: RaisingLength(error),
       }.items()]
    + [Case(APPROVERS, kind, propagated(build)) for kind, build in {
        "pairs_generator_raises": lambda error: {"Ghost": raising_generator(("ann", 1), error)},
        "pairs_map_raises": lambda error: {"Ghost": raising_map(("ann", 1), error)},
        "pairs_zip_raises": lambda error: {"Ghost": zip(raising_generator("ann", error), [1, 2])},
        "pairs_sequence_item_raises": lambda error: {"Ghost": RaisingSequence(("ann", 1), error)},
        "pair_sequence_item_raises": lambda error: {"Ghost": [RaisingSequence("ann", error)]},
    }.items()]
    # Mappings that cannot list their entries.
    + [Case(position, kind, propagated(build))
       for position in (COST, APPROVERS, TOTALS)
       for kind, build in {
           "items_raises": lambda error: ItemsMapping(raising(error)),
           "items_generator_raises": lambda error: ItemsMapping(lambda: raising_generator(("Ghost", 1), error)),
       }.items()]
    + [Case(position, "items_not_iterable", lambda: (
        ItemsMapping(lambda: 5),
        Raised(TypeError, "ItemsMapping.items() returned a non-iterable (type int)")))
       for position in (COST, APPROVERS, TOTALS)]
    + [Case(position, "items_not_pairs", lambda: (
        ItemsMapping(lambda: [1, 2]),
        Raised(TypeError, "cannot convert dictionary update sequence element #0 to a sequence")))
       for position in (COST, APPROVERS, TOTALS)]
    # Generators are accepted only where a sequence is wanted.
    + [Case(position, "whole_generator", lambda: (raising_generator("Ghost", Broken()), INCOMPATIBLE))
       for position in (COST, APPROVERS, TOTALS, BUDGET)]
)


def incompatible_message(function, arguments):
    signature = function.__doc__.removeprefix(function.__name__).rstrip("\n")
    return (
        f"{function.__name__}(): incompatible function arguments. "
        "The following argument types are supported:\n"
        f"    1. {signature}\n\n"
        f"Invoked with: {', '.join(repr(a) for a in arguments)}"
    )


@pytest.mark.parametrize("function", FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("case", CASES, ids=lambda c: c.id)
def test_wrong_kind_raises_exactly_and_never_reaches_the_rule(function, case):
    wrong, expected = case.make()
    arguments = base_arguments()
    budget = arguments[BUDGET]
    arguments[case.position] = wrong

    with pytest.raises(BaseException) as caught:
        function(*arguments)

    error = caught.value
    if expected == INCOMPATIBLE:
        assert type(error) is TypeError
        assert str(error) == incompatible_message(function, arguments)
    elif isinstance(expected, Raised):
        assert type(error) is expected.type
        assert str(error) == expected.message
    else:
        assert error is expected
    assert not budget.converted


def test_the_base_election_reaches_the_rule():
    """Guards the argument above: unchanged, the base election is converted whole and fails in the rule."""
    for function in FUNCTIONS:
        arguments = base_arguments()
        with pytest.raises(IndexError, match=r"^_Map_base::at$"):
            function(*arguments)
        assert arguments[BUDGET].converted


@pytest.mark.parametrize("function", FUNCTIONS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("position", [VOTERS, PROJECTS, APPROVERS], ids=lambda p: POSITION_NAMES[p])
def test_refused_iterators_are_never_advanced(function, position):
    iterator = RaisingIterator("Ghost")
    arguments = base_arguments()
    arguments[position] = {"Ghost": iterator} if position == APPROVERS else iterator
    with pytest.raises(TypeError, match="incompatible function arguments"):
        function(*arguments)
    assert not iterator.advanced


# Two voters who each hold 50; Pool (40) and Quay (45) are both bought,
# the cheaper one first since both reach one effective vote.
POOL_AND_QUAY = dict(voters=["ann", "bob"], projects=["Pool", "Quay"], cost={"Pool": 40.0, "Quay": 45.0},
                     approvers={"Pool": [("ann", 1)], "Quay": [("bob", 1)]}, totals={"Pool": 1, "Quay": 1},
                     budget=100.0)
EXPECTED = ["Pool", "Quay"]


class FrozenMapping(collections.abc.Mapping):
    def __init__(self, data):
        self._data = dict(data)

    def __getitem__(self, key):
        return self._data[key]

    def __iter__(self):
        return iter(self._data)

    def __len__(self):
        return len(self._data)


def call(function, **changes):
    arguments = dict(POOL_AND_QUAY)
    arguments.update(changes)
    return function(*arguments.values())


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("changes", [
    dict(voters=tuple(POOL_AND_QUAY["voters"])),
    dict(voters=set(POOL_AND_QUAY["voters"])),
    dict(voters=[v.encode() for v in POOL_AND_QUAY["voters"]]),
    dict(voters=[bytearray(v.encode()) for v in POOL_AND_QUAY["voters"]]),
    dict(projects=dict.fromkeys(POOL_AND_QUAY["projects"]).keys()),
    dict(cost=FrozenMapping(POOL_AND_QUAY["cost"])),
    dict(approvers={p: tuple(pairs) for p, pairs in POOL_AND_QUAY["approvers"].items()}),
    dict(approvers={"Pool": [["ann", 1]], "Quay": [("bob", True)]}),
    dict(totals={"Pool": True, "Quay": 1}),
    dict(budget=100),
    dict(cost={"Pool": 40, "Quay": 45}),
], ids=["tuple", "set", "bytes", "bytearray", "dict_keys", "mapping", "tuple_pairs",
        "list_pair_and_bool_utility", "bool_total", "int_budget", "int_costs"])
def test_accepted_forms_give_the_same_outcome(function, changes):
    assert call(function, **changes) == EXPECTED


@pytest.mark.parametrize("function", FUNCTIONS)
def test_generators_are_accepted(function):
    assert call(function, voters=(v for v in POOL_AND_QUAY["voters"]), projects=map(str, POOL_AND_QUAY["projects"])) == EXPECTED


@pytest.mark.parametrize("function", FUNCTIONS)
def test_int64_limits_convert(function):
    # Both limits convert and reach the rule: Quay's negative total is never
    # examined, and Pool's utility is too large for exact vote counts.
    approvers = {"Pool": [("ann", 2**63 - 1)], "Quay": [("bob", -2**63)]}
    totals = {"Pool": 2**63 - 1, "Quay": -2**63}
    with pytest.raises(ValueError, match=r"approvers_utilities\['Pool'\] gives a voter a utility too large"):
        call(function, approvers=approvers, totals=totals)
    approvers["Pool"] = [("ann", 2**51 - 1)]
    totals["Pool"] = 2**51 - 1
    assert call(function, approvers=approvers, totals=totals) == ["Pool"]


@pytest.mark.parametrize("function", FUNCTIONS)
def test_str_and_bytes_keys_for_the_same_bytes_keep_the_first(function):
    # Quay costs 45 under its str key; the bytes duplicate that follows is dropped.
    cost = {"Pool": 40.0, "Quay": 45.0, b"Quay": 70.0}
    assert call(function, cost=cost) == EXPECTED
    # Listed first, the bytes key's 70 wins, and Quay no longer fits beside Pool.
    cost = {b"Quay": 70.0, "Pool": 40.0, "Quay": 45.0}
    assert call(function, cost=cost) == ["Pool"]


def test_voters_missing_from_the_sequence_are_not_an_error():
    approvers = {"Pool": [("ann", 1), ("stranger", 1)], "Quay": [("bob", 1)]}
    totals = {"Pool": 2, "Quay": 1}
    assert equal_shares_utils(POOL_AND_QUAY["voters"], POOL_AND_QUAY["projects"], POOL_AND_QUAY["cost"], approvers, totals, POOL_AND_QUAY["budget"]) == EXPECTED


# The module's own conversion against the stock casters.

CALLS = []


class Tagged:
    """Caller objects show a fixed text, so messages compare across builds."""

    tag = "?"

    def __repr__(self):
        return f"<{type(self).__name__} {self.tag}>"


class LoggedNumber(Tagged):
    def __init__(self, tag, value, fails=False):
        self.tag, self.value, self.fails = tag, value, fails

    def _hook(self, name):
        CALLS.append((name, self.tag))
        if self.fails:
            raise ArithmeticError(f"{name} of {self.tag}")
        return self.value


class FloatHook(LoggedNumber):
    def __float__(self):
        return float(self._hook("__float__"))


class IndexHook(LoggedNumber):
    def __index__(self):
        return int(self._hook("__index__"))


class IntHook(LoggedNumber):
    def __int__(self):
        return int(self._hook("__int__"))


class StrSub(str):
    def __hash__(self):
        CALLS.append(("__hash__", str(self)))
        return str.__hash__(self)


class FloatSub(float):
    pass


class IntSub(int):
    pass


class LoggedSequence(Tagged, collections.abc.Sequence):
    def __init__(self, tag, items):
        self.tag, self.items = tag, list(items)

    def __len__(self):
        CALLS.append(("__len__", self.tag))
        return len(self.items)

    def __getitem__(self, index):
        CALLS.append(("__getitem__", self.tag))
        return self.items[index]


class ListSub(list):
    def __repr__(self):
        return "ListSub(" + list.__repr__(self) + ")"


class LoggedMapping(Tagged, collections.abc.Mapping):
    def __init__(self, tag, items):
        self.tag, self.data = tag, dict(items)

    def __getitem__(self, key):
        CALLS.append(("__getitem__", self.tag))
        return self.data[key]

    def __iter__(self):
        CALLS.append(("__iter__", self.tag))
        return iter(self.data)

    def __len__(self):
        CALLS.append(("__len__", self.tag))
        return len(self.data)


class DictSub(dict):
    def items(self):
        CALLS.append(("items", "DictSub"))
        return dict.items(self)


class Generated:
    """Fresh argument sets, alike for one seed, in varied wrappings."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.count = 0

    def tag(self):
        self.count += 1
        return f"t{self.count}"

    def identifier(self, name):
        rng = self.rng
        kind = rng.choices(["str", "sub", "bytes", "bytearray", "surrogate", "int"],
                           [12, 2, 2, 1, 0.2, 0.2])[0]
        return {
            "str": lambda: name,
            "sub": lambda: StrSub(name),
            "bytes": lambda: name.encode(),
            "bytearray": lambda: bytearray(name.encode()),
            "surrogate": lambda: name + "\ud800",
            "int": lambda: 7,
        }[kind]()

    def number(self, value, integral):
        rng = self.rng
        kinds = ["plain", "int", "bool", "sub", "fraction", "decimal", "float hook", "index hook",
                 "int hook", "failing hook", "huge", "text", "none", "float for int"]
        kind = rng.choices(kinds, [20, 3, 1, 2, 1, 1, 2, 2, 1, 1, 0.3, 0.2, 0.2, 0.5])[0]
        if kind == "plain":
            return int(value) if integral else float(value)
        return {
            "int": lambda: int(value),
            "bool": lambda: bool(value),
            "sub": lambda: IntSub(int(value)) if integral else FloatSub(value),
            "fraction": lambda: fractions.Fraction(int(value)),
            "decimal": lambda: decimal.Decimal(int(value)),
            "float hook": lambda: FloatHook(self.tag(), value),
            "index hook": lambda: IndexHook(self.tag(), int(value)),
            "int hook": lambda: IntHook(self.tag(), int(value)),
            "failing hook": lambda: rng.choice([FloatHook, IndexHook, IntHook])(self.tag(), 0, fails=True),
            "huge": lambda: 10**400,
            "text": lambda: "12",
            "none": lambda: None,
            "float for int": lambda: float(value),
        }[kind]()

    def sequence(self, items):
        rng = self.rng
        kind = rng.choices(["list", "tuple", "listsub", "logged", "generator", "keys", "text"],
                           [12, 3, 1, 2, 1, 1, 0.2])[0]
        return {
            "list": lambda: list(items),
            "tuple": lambda: tuple(items),
            "listsub": lambda: ListSub(items),
            "logged": lambda: LoggedSequence(self.tag(), items),
            "generator": lambda: (item for item in items),
            "keys": lambda: self.keys_view(items),
            "text": lambda: "ab",
        }[kind]()

    @staticmethod
    def keys_view(items):
        try:
            return dict.fromkeys(items).keys()
        except TypeError:  # an unhashable item
            return list(items)

    def mapping(self, entries):
        rng = self.rng
        kind = rng.choices(["dict", "dictsub", "logged", "proxy", "ordered", "list"], [12, 2, 2, 1, 1, 0.2])[0]
        if kind == "list":
            return list(entries)
        try:
            data = dict(entries)
        except TypeError:  # an unhashable key
            return dict()
        return {
            "dict": lambda: data,
            "dictsub": lambda: DictSub(data),
            "logged": lambda: LoggedMapping(self.tag(), data),
            "proxy": lambda: types.MappingProxyType(data),
            "ordered": lambda: collections.OrderedDict(data),
        }[kind]()

    def pair(self, voter, utility):
        rng = self.rng
        kind = rng.choices(["tuple", "list", "logged", "triple"], [12, 2, 1, 0.2])[0]
        items = [self.identifier(voter), self.number(utility, integral=True)]
        return {
            "tuple": lambda: tuple(items),
            "list": lambda: list(items),
            "logged": lambda: LoggedSequence(self.tag(), items),
            "triple": lambda: (*items, 1),
        }[kind]()

    def arguments(self):
        rng = self.rng
        voters = [f"v{i}" for i in range(rng.randint(0, 4))]
        projects = [f"p{i}" for i in range(rng.randint(0, 4))]
        keys = projects + (["px"] if rng.random() < 0.2 else [])
        cost = [(self.identifier(p), self.number(rng.choice([1, 2, 5, 10, 0]), integral=False))
                for p in keys if rng.random() < 0.95]
        approvers = []
        for p in keys:
            if rng.random() < 0.95:
                supporters = rng.sample(voters + ["stranger"], rng.randint(0, len(voters) + 1))
                pairs = [self.pair(v, rng.randint(1, 3)) for v in supporters]
                approvers.append((self.identifier(p), self.sequence(pairs)))
        totals = [(self.identifier(p), self.number(rng.randint(1, 6), integral=True))
                  for p in keys if rng.random() < 0.95]
        return (
            self.sequence([self.identifier(v) for v in voters]),
            self.sequence([self.identifier(p) for p in projects]),
            self.mapping(cost),
            self.mapping(approvers),
            self.mapping(totals),
            self.number(rng.choice([0, 5, 10, 20]), integral=False),
        )


def outcome_and_calls(function, seed):
    arguments = Generated(seed).arguments()
    CALLS.clear()
    try:
        outcome = function(*arguments)
    except Exception as error:
        outcome = (type(error).__name__, re.sub(r"0x[0-9a-f]+", "0x?", str(error)))
    return outcome, list(CALLS)


@pytest.mark.parametrize("name", ["equal_shares_utils", "equal_shares_add1"])
def test_own_conversion_matches_the_stock_casters(name, quorin_stepping):
    ours = getattr(quorinbindings, name)
    stock = getattr(quorin_stepping, name)
    kinds = collections.Counter()
    for seed in range(3000):
        expected = outcome_and_calls(stock, seed)
        assert outcome_and_calls(ours, seed) == expected, seed
        kinds[expected[0][0] if isinstance(expected[0], tuple) else "result"] += 1
    # The generated sets reach results, refusals and missing keys alike.
    assert kinds["result"] > 500 and kinds["TypeError"] > 500 and kinds["IndexError"] > 50, kinds
