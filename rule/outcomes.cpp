#include "outcomes.hpp"

#include <cmath>
#include <stdexcept>

#include "fixed_budget.hpp"
#include "skipping_completion.hpp"

namespace quorin::detail {

void reject_nan_budget(double total_budget) {
    if (std::isnan(total_budget)) {
        throw std::invalid_argument("total_budget is NaN");
    }
}

std::vector<std::uint32_t> fixed_budget_outcome(const Election& election, double total_budget,
                                                const Interruption& interruption) {
    reject_nan_budget(total_budget);
    Workspace workspace;
    std::vector<std::uint32_t> winners;
    run_fixed_budget(election, total_budget, workspace, winners, interruption);
    return winners;
}

std::vector<std::uint32_t> add_one_outcome(const Election& election, double total_budget,
                                           const Interruption& interruption, CompletionEnd* end) {
    reject_nan_budget(total_budget);
    SkippingRuns runs(election, interruption);
    return complete_add_one(election, total_budget, runs, end);
}

std::vector<ProjectId> identifiers_of(const Election& election,
                                      const std::vector<std::uint32_t>& outcome) {
    std::vector<ProjectId> ids;
    ids.reserve(outcome.size());
    for (std::uint32_t c : outcome) {
        ids.push_back(*election.candidates[c].id);
    }
    return ids;
}

}  // namespace quorin::detail
