// The six arguments of a call, read in one pass and fed to the rule's
// ElectionBuilder, which decides what becomes a candidate and which missing
// key is reported. This is the binding's contract; the other files of the
// conversion only carry it out.
//
// What it keeps of pybind11 3.x's stock casters for the rule's parameter
// types (vector of str, unordered_map of str to double, to vector of (str,
// int64) pairs and to int64, and double): the objects each accepts, the
// calls into caller code (__len__, __iter__, items(), __float__, __index__,
// __int__, repr) in the same order, the first of two keys with the same
// bytes winning, and the TypeError of a call whose arguments do not convert,
// word for word (module.cpp writes it, with the signature the stock casters
// of pybind11 3.0.0 and 3.0.1 show). Callers were promised the stock
// behaviour, and the module spells that text itself, so any pybind11 3.x
// builds the same module. The stock casters themselves are not used: they
// build maps keyed by strings that the builder would then read again, while
// this reads each argument once, with no maps in between.
//
// What it does differently, on purpose:
// - Every object is held by a reference of our own while caller code may
//   run, and a bytearray identifier is copied, so code that changes or
//   frees an argument cannot leave us reading freed or changed memory.
// - A MemoryError, a RecursionError (the stack ran out, which says nothing
//   of the value), or an exception that is no Exception (KeyboardInterrupt,
//   SystemExit, ...) raised by caller code reaches the caller instead of
//   meaning "does not convert"; a hook that called the module again is not
//   tried a second time when it fails (read_number says why).
// - Sizes are not trusted: a __len__ reserves at most 65536 items, and one
//   that claims more than memory could hold raises MemoryError.
// - Pending signals are polled every few thousand elements, so Ctrl-C ends
//   a long conversion.
//
// What it relies on beyond the stable C API: the non-limited macros that
// read lists, tuples, bytes, bytearrays and a str's ASCII data in place
// (PyList_GET_ITEM, PyUnicode_DATA, ...), because a call per element would
// cost more than the rest of the conversion; the layout of a short ASCII
// str (its characters follow its header), only to prefetch them; and
// pybind11::detail::object_is_convertible_to_std_vector, the stock vector
// caster's own test of what counts as a sequence, so that the two cannot
// drift apart.
#pragma once

#include <Python.h>

#include <array>
#include <optional>
#include <vector>

#include "election.hpp"

namespace quorin::bindings {

struct ConvertedArguments {
    // The candidates' identifiers, which the election points into.
    std::vector<ProjectId> names;
    detail::Election election;
    double total_budget = 0.0;
};

// voters, projects, cost, approvers_utilities, total_utility, total_budget.
using PythonArguments = std::array<PyObject*, 6>;

// None when an argument does not convert; errors raised by argument objects
// while they are read propagate as pybind11::error_already_set. A project
// missing from a map it is needed in throws std::out_of_range
// ("_Map_base::at"), as the rule does, once all six have converted.
std::optional<ConvertedArguments> convert_arguments(const PythonArguments& arguments);

}  // namespace quorin::bindings
