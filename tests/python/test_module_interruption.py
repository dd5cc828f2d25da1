"""Ctrl-C ends a long call of the module itself: a signal that arrives while
the arguments are converted is answered within a few thousand elements, one
that arrives while the rule runs at its next poll, long before the call
would end, and the module stays usable."""

import ctypes
import functools
import signal
import time

import pytest

import quorinbindings
from quorin.pabulib import read_election
from hostile_arguments import WatchedBudget

# A completion that takes far longer than the alarm below.
LONG = "Poland_Warszawa_2026.pb"


def interrupted_after(args, seconds):
    """How long the call ran before a SIGALRM, due after `seconds`, ended it."""
    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    start = time.monotonic()
    try:
        # Armed inside the block: on a busy machine the alarm can come before
        # the call starts, and must still be caught here.
        with pytest.raises(KeyboardInterrupt):
            signal.setitimer(signal.ITIMER_REAL, seconds)
            quorinbindings.equal_shares_add1(*args)
        return time.monotonic() - start
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


@pytest.mark.timeout(120)
def test_a_signal_ends_a_long_completion_of_the_module(pabulib_dir):
    args = read_election(pabulib_dir / LONG).arguments()
    start = time.monotonic()
    outcome = quorinbindings.equal_shares_add1(*args)
    whole = time.monotonic() - start
    assert interrupted_after(args, 0.001) < min(0.5, whole / 2)
    # Nothing is left behind that a later call could trip over.
    assert quorinbindings.equal_shares_add1(*args) == outcome


class Signalled(Exception):
    """Raised by the SIGUSR1 handler below."""


def test_a_signal_during_a_long_conversion_ends_it_there():
    # A utility near the start of 200,000 pairs raises SIGUSR1 through libc
    # from C code alone, so no Python code answers the signal before the
    # conversion asks for it. The handler must run from the call itself,
    # before the budget (the last argument, whose hook is Python code that
    # would answer it) is converted.
    callers = []

    def handler(signum, frame):
        callers.append(frame.f_code.co_name)
        raise Signalled

    class SignalsWhenRead:
        __index__ = staticmethod(functools.partial(getattr(ctypes.CDLL(None), "raise"), signal.SIGUSR1))

    budget = WatchedBudget()
    pairs = [("ann", SignalsWhenRead())] + [("ann", 1)] * 200_000
    args = (["ann"], ["P"], {"P": 1.0}, {"Unlisted": pairs, "P": [("ann", 1)]}, {"P": 1}, budget)
    previous = signal.signal(signal.SIGUSR1, handler)
    try:
        with pytest.raises(Signalled):
            quorinbindings.equal_shares_utils(*args)
    finally:
        signal.signal(signal.SIGUSR1, previous)
    assert callers == ["test_a_signal_during_a_long_conversion_ends_it_there"]
    assert not budget.converted
