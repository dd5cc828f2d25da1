"""Ctrl-C ends a long call promptly, and a long call leaves other threads
free to run, take Ctrl-C and exit.

The rule polls a caller's check between runs and inside them; the test-only
extension's interruptible completions make that check raise whatever a
pending signal's handler raises, as a binding that honours Ctrl-C would.
A child process sends the signal, and says when. The module itself answers
a signal that arrives while the arguments are converted within a few
thousand elements, one that arrives while the rule runs at its next poll,
long before the call would end, and it stays usable.
"""

import ctypes
import functools
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest
import quorinbindings

from elections import one_voter_and_big
from hostile_arguments import WatchedBudget
from quorin.pabulib import read_election

# Generous: a poll comes every run and every few thousand supporters, each
# far below a millisecond here.
MOST_DELAY_SECONDS = 0.5
INTERRUPT_AFTER_SECONDS = 0.3

SENDER = """
import os, signal, sys, time
time.sleep(float(sys.argv[2]))
sent = time.monotonic()
os.kill(int(sys.argv[1]), signal.SIGINT)
print(sent)
"""


def delay_of_interrupted_call(quorin_stepping, args, stepping):
    """Seconds from SIGINT reaching this process to the call giving up with
    KeyboardInterrupt."""
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    sender = subprocess.Popen(
        [sys.executable, "-c", SENDER, str(os.getpid()), str(INTERRUPT_AFTER_SECONDS)],
        stdout=subprocess.PIPE, text=True)
    try:
        with pytest.raises(KeyboardInterrupt):
            quorin_stepping.equal_shares_add1_interruptible(*args, stepping)
        ended = time.monotonic()
    finally:
        sent = float(sender.communicate(timeout=10)[0])
    return ended - sent


@pytest.mark.timeout(30)
@pytest.mark.usefixtures("default_ctrl_c")
def test_ctrl_c_ends_a_completion_that_steps_for_hours(quorin_stepping):
    assert delay_of_interrupted_call(quorin_stepping, one_voter_and_big(1e12), stepping=True) < MOST_DELAY_SECONDS


# The skipping completion's cost follows outcomes, not magnitudes, so a long
# one needs a large election with many outcomes.
@pytest.mark.timeout(120)
@pytest.mark.usefixtures("default_ctrl_c")
def test_ctrl_c_ends_a_long_skipping_completion(pabulib_dir, quorin_stepping):
    args = read_election(pabulib_dir / "Hungary_Budapest_2024.pb").arguments()
    assert delay_of_interrupted_call(quorin_stepping, args, stepping=False) < MOST_DELAY_SECONDS


@pytest.mark.timeout(30)
@pytest.mark.usefixtures("default_ctrl_c")
def test_interrupted_completions_leave_the_module_usable(quorin_stepping):
    args = one_voter_and_big(1e12)
    delay_of_interrupted_call(quorin_stepping, args, stepping=True)
    assert quorin_stepping.equal_shares_add1_interruptible(*args, False) == ["T1", "T2"]


# A completion that takes far longer than the alarm below.
LONG_COMPLETION = "Poland_Warszawa_2026.pb"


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
    args = read_election(pabulib_dir / LONG_COMPLETION).arguments()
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


# A call that takes seconds: the completion of the largest shared election.
# The worker is inside it before the main thread runs again, and the
# interpreter takes the lock from a thread only between bytecodes, never
# inside a native call: only the call letting go of it lets the main thread
# go on. The switch interval stays short, so that a waiting thread asks for
# the lock and gets it the next time the call lets go.
WORKER_IN_A_LONG_CALL = """
import signal, sys, threading
from quorin.pabulib import read_election
from quorinbindings import equal_shares_add1
long = read_election(sys.argv[1]).arguments()
calling = threading.Event()
def work():
    calling.set()
    equal_shares_add1(*long)
worker = threading.Thread(target=work, daemon=True)
worker.start()
calling.wait()
"""
LONG_BESIDE_THREADS = "Hungary_Budapest_2024.pb"


def run_beside_a_long_call(folder, body):
    """The child's output; a call that kept the interpreter lock would hang it."""
    completed = subprocess.run(
        [sys.executable, "-c", WORKER_IN_A_LONG_CALL + textwrap.dedent(body), str(folder / LONG_BESIDE_THREADS)],
        capture_output=True, text=True, timeout=60)
    assert completed.returncode == 0, completed.stderr[-2000:]
    return completed.stdout.split()


def test_the_main_thread_runs_and_exits_while_a_daemon_thread_is_in_a_long_call(pabulib_dir):
    body = """
        count = 0
        while count < 1_000_000:
            count += 1
        print(count, worker.is_alive())
    """
    assert run_beside_a_long_call(pabulib_dir, body) == ["1000000", "True"]


def test_ctrl_c_reaches_the_main_thread_while_another_thread_is_in_a_long_call(pabulib_dir):
    body = """
        def interrupt(signum, frame):
            raise KeyboardInterrupt
        signal.signal(signal.SIGALRM, interrupt)
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        try:
            while worker.is_alive():
                worker.join(0.01)
        except KeyboardInterrupt:
            print("interrupted", worker.is_alive())
    """
    assert run_beside_a_long_call(pabulib_dir, body) == ["interrupted", "True"]
