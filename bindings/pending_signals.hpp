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

#include "interruption.hpp"

namespace quorin::bindings {

inline void raise_pending_signal() {
    if (PyErr_CheckSignals() != 0) {
        throw pybind11::error_already_set();
    }
}

// Lets go of the interpreter lock and takes it back, at every 16th poll:
// often enough that a waiting thread soon gets it, rarely enough to cost
// nothing measurable even where runs take a microsecond. A thread that has
// waited a switch interval has asked for the lock, and the interpreter then
// hands it over before this thread may take it back; one that has waited
// less is woken and may take it first.
inline void let_other_threads_run() {
    constexpr unsigned polls_between_releases = 16;
    thread_local unsigned polls = 0;
    if (++polls % polls_between_releases != 0) {
        return;
    }
    Py_BEGIN_ALLOW_THREADS
    Py_END_ALLOW_THREADS
}

inline void poll_between_threads(void*) {
    let_other_threads_run();
    raise_pending_signal();
}

inline constexpr detail::Interruption by_pending_signals{poll_between_threads, nullptr};

}  // namespace quorin::bindings
