// The completion with either kind of runs, as the tests compare them:
// completed_by<SteppingRuns>(...) or completed_by<SkippingRuns>(...).
#pragma once

#include <cstdint>
#include <vector>

#include "add_one.hpp"
#include "election.hpp"
#include "interruption.hpp"
#include "skipping_completion.hpp"

using quorin::detail::SkippingRuns;
using quorin::detail::SteppingRuns;

// Runs is SteppingRuns or SkippingRuns; counts and end default to null, so a test that only wants
// the winners passes just the election and the budget.
template <class Runs>
std::vector<std::uint32_t> completed_by(const quorin::detail::Election& election, double total_budget,
                                        quorin::detail::Interruption interruption = {},
                                        quorin::detail::CompletionCounts* counts = nullptr,
                                        quorin::detail::CompletionEnd* end = nullptr) {
    // A fresh runs object is built on each call from the same election, interruption and counts,
    // so two completions compared in one test share no state.
    Runs runs(election, interruption, counts);
    return quorin::detail::complete_add_one(election, total_budget, runs, end);
}
