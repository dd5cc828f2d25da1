/*
 * Both public entry points prepare the same checked Election from the caller's containers, run one
 * outcome on it (fixed_budget_outcome or add_one_outcome) under the total budget, and map the
 * chosen candidates back to project identifiers. A missing key or a refused project throws from
 * prepare_election before any run begins.
 */
#include "equal_shares.hpp"

#include "election.hpp"
#include "outcomes.hpp"

namespace quorin {

std::vector<ProjectId> equal_shares_utils(const std::vector<VoterId>& voters,
                                          const std::vector<ProjectId>& projects,
                                          const CostMap& cost,
                                          const ApproverUtilityMap& approvers_utilities,
                                          const TotalUtilityMap& total_utility,
                                          double total_budget) {
    // The election's candidate identifiers point into projects, so it must not outlive the
    // caller's vector; here it lives only within this call.
    const detail::Election election =
        detail::prepare_election(voters, projects, cost, approvers_utilities, total_utility);
    return detail::identifiers_of(election, detail::fixed_budget_outcome(election, total_budget));
}

std::vector<ProjectId> equal_shares_add1(const std::vector<VoterId>& voters,
                                         const std::vector<ProjectId>& projects,
                                         const CostMap& cost,
                                         const ApproverUtilityMap& approvers_utilities,
                                         const TotalUtilityMap& total_utility,
                                         double total_budget) {
    const detail::Election election =
        detail::prepare_election(voters, projects, cost, approvers_utilities, total_utility);
    return detail::identifiers_of(election, detail::add_one_outcome(election, total_budget));
}

}  // namespace quorin
