// What lets Ctrl-C end a long call, and other threads run beside one.
//
// The conversion asks for pending signals every few thousand elements; the
// rule polls between runs and every few thousand supporters inside a run. A
// pending KeyboardInterrupt (or whatever a signal handler raises) ends the
// call there and propagates. At the rule's polls the call also lets go of
// the interpreter lock for a moment: the rule reads only the election
// converted for this call, which no other thread can reach, so a call made
// from a worker thread leaves the main thread free to take Ctrl-C or exit.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <thread>

#include "interruption.hpp"

namespace quorin::bindings {

inline void raise_pending_signal() {
    if (PyErr_CheckSignals() != 0) {
        throw pybind11::error_already_set();
    }
}

// Hands the interpreter lock to a waiting thread about as often as the
// interpreter itself switches threads (its default switch interval).
// Releasing and at once retaking the lock would leave it to chance whether
// a waiter, once woken, gets it before this thread takes it back; a brief
// sleep without the lock gives it the time, and the interpreter's own
// request for the lock later hands it back to this thread.
inline void let_other_threads_run() {
    using Clock = std::chrono::steady_clock;
    constexpr auto switch_interval = std::chrono::milliseconds(5);
    thread_local Clock::time_point next_handover = Clock::now() + switch_interval;
    const Clock::time_point now = Clock::now();
    if (now < next_handover) {
        return;
    }
    Py_BEGIN_ALLOW_THREADS
    std::this_thread::sleep_for(std::chrono::microseconds(1));
    Py_END_ALLOW_THREADS
    next_handover = Clock::now() + switch_interval;
}

inline void poll_between_threads(void*) {
    let_other_threads_run();
    raise_pending_signal();
}

inline constexpr detail::Interruption by_pending_signals{poll_between_threads, nullptr};

}  // namespace quorin::bindings
