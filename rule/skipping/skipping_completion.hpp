// The completion's runs when whole steps whose outcome provably cannot
// change are skipped: the completion then returns what stepping one unit at
// a time returns, with a number of runs that follows the number of distinct
// outcomes met.
#pragma once

#include <cstdint>
#include <vector>

#include "add_one.hpp"
#include "election.hpp"
#include "interruption.hpp"
#include "proof_schedule.hpp"
#include "share_range.hpp"

namespace quorin::detail {

// `interruption` is polled before every run and proof, and inside runs;
// `counts`, when given, counts both.
class SkippingRuns {
public:
    explicit SkippingRuns(const Election& election, Interruption interruption = {},
                          CompletionCounts* counts = nullptr);

    void run(double budget, std::vector<std::uint32_t>& winners) { runs_.run(budget, winners); }

    // The budget of the furthest whole step proved to give `outcome`, which
    // the rerun at `budget` gave.
    double furthest_budget(double budget, const std::vector<std::uint32_t>& outcome);

private:
    const Election& election_;
    Interruption interruption_;
    CompletionCounts* counts_;
    const double saturation_;
    SteppingRuns runs_;
    ProofSchedule schedule_{};
    RangeWorkspace ranges_{};
};

}  // namespace quorin::detail
