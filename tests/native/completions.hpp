// The completion with either kind of runs, as the tests compare them.
#pragma once

#include <cstdint>
#include <vector>

#include "add_one.hpp"
#include "election.hpp"
#include "interruption.hpp"
#include "skipping_completion.hpp"

template <class Runs>
std::vector<std::uint32_t> completed_by(const quorin::detail::Election& election, double total_budget,
                                        quorin::detail::Interruption interruption,
                                        quorin::detail::CompletionCounts* counts,
                                        quorin::detail::CompletionEnd* end) {
    Runs runs(election, interruption, counts);
    return quorin::detail::complete_add_one(election, total_budget, runs, end);
}

inline std::vector<std::uint32_t> stepping_completion(const quorin::detail::Election& election,
                                                      double total_budget,
                                                      quorin::detail::Interruption interruption = {},
                                                      quorin::detail::CompletionCounts* counts = nullptr,
                                                      quorin::detail::CompletionEnd* end = nullptr) {
    return completed_by<quorin::detail::SteppingRuns>(election, total_budget, interruption, counts, end);
}

inline std::vector<std::uint32_t> skipping_completion(const quorin::detail::Election& election,
                                                      double total_budget,
                                                      quorin::detail::Interruption interruption = {},
                                                      quorin::detail::CompletionCounts* counts = nullptr,
                                                      quorin::detail::CompletionEnd* end = nullptr) {
    return completed_by<quorin::detail::SkippingRuns>(election, total_budget, interruption, counts, end);
}
