"""Worker processes that Ctrl-C ends at once and quietly.

Ctrl-C reaches the whole process group. The workers never answer it: they
are started while this process ignores it, and that disposition is the one a
new process keeps from its first instruction, before Python could install a
handler that prints a traceback. This process answers it alone, by killing
the workers from a signal handler and telling `interrupted`. The handler
raises nothing, so no exception lands inside the pool's own code, where one
could leave a lock held and the pool waiting for it forever.
"""

from __future__ import annotations

import multiprocessing
import signal
import threading
from multiprocessing import resource_tracker
from collections.abc import Callable, Iterable
from concurrent.futures import Future, ProcessPoolExecutor
from types import FrameType, TracebackType
from typing import Self


class WorkerPool[Item, Result]:
    """Runs `work` on items in worker processes; used as a context manager.
    Only the main thread receives signals: used from another thread, the
    pool leaves Ctrl-C to the program that runs it."""

    def __init__(self, work: Callable[[Item], Result], workers: int) -> None:
        self.interrupted = False
        self._answers_ctrl_c = threading.current_thread() is threading.main_thread()
        self._work = work
        self._workers = workers
        self._executor: ProcessPoolExecutor | None = None
        # A caller may have processes of its own; only the pool's are killed.
        self._others = set(multiprocessing.active_children())
        self._previous_handler = signal.getsignal(signal.SIGINT)

    def __enter__(self) -> Self:
        if self._answers_ctrl_c:
            signal.signal(signal.SIGINT, self._interrupt)
        return self

    def __exit__(
        self,
        kind: type[BaseException] | None,
        error: BaseException | None,
        traceback: TracebackType | None,
    ) -> None:
        if kind is not None:
            # The output went away or the caller failed: what is running is
            # not wanted any more.
            self._kill_workers()
        if self._executor is not None:
            self._executor.shutdown(wait=True, cancel_futures=True)
        if self._answers_ctrl_c:
            signal.signal(signal.SIGINT, self._previous_handler)

    def submit_all(self, items: Iterable[Item]) -> list[Future[Result]]:
        """Starts the workers and gives them every item: the pool starts its
        processes as work arrives, so all of them start here."""
        if not self._answers_ctrl_c:
            return self._start(items)
        # The pool's queues need the tracker of shared resources, whose own
        # start unblocks Ctrl-C: started now, it is not started below.
        resource_tracker.ensure_running()
        # Blocked, a Ctrl-C waits until it is handled again instead of being
        # lost while it is ignored; one already waiting would be dropped by
        # ignoring it, so it is taken now.
        signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT})
        try:
            if signal.SIGINT in signal.sigpending():
                self.interrupted = True
            signal.signal(signal.SIGINT, signal.SIG_IGN)
            try:
                futures = self._start(items)
            finally:
                signal.signal(signal.SIGINT, self._interrupt)
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT})
        if self.interrupted:
            self._kill_workers()
        return futures

    def _start(self, items: Iterable[Item]) -> list[Future[Result]]:
        # Spawned rather than forked: the progress bar runs a thread, and
        # forking a process with threads can deadlock the child.
        self._executor = ProcessPoolExecutor(
            max_workers=self._workers, mp_context=multiprocessing.get_context("spawn")
        )
        return [self._executor.submit(self._work, item) for item in items]

    def _interrupt(self, signal_number: int, frame: FrameType | None) -> None:
        self.interrupted = True
        # Their futures then fail, which wakes whoever waits for them.
        self._kill_workers()

    def _kill_workers(self) -> None:
        for worker in set(multiprocessing.active_children()) - self._others:
            worker.kill()
