#include "skipping_completion.hpp"

#include <optional>

namespace quorin::detail {

SkippingRuns::SkippingRuns(const Election& election, Interruption interruption,
                           CompletionCounts* counts)
    : election_(election),
      interruption_(interruption),
      counts_(counts),
      saturation_(admitted_cost_and_saturation(election).second),
      runs_(election, interruption, counts) {}

double SkippingRuns::furthest_budget(double budget, const std::vector<std::uint32_t>& outcome) {
    const double voters = static_cast<double>(election_.voter_count);
    const double share = budget / voters;
    if (!schedule_.worth_trying(share, outcome)) {
        return budget;
    }
    const std::optional<double> limit = furthest_share(election_.voter_count, share, saturation_);
    if (!limit) {
        return budget;
    }
    const double reached =
        furthest_proved(share, *limit, schedule_.first_length(), [&](double first, double last) {
            if (counts_ != nullptr) {
                ++counts_->range_proofs;
            }
            interruption_.poll();
            return outcome_holds_over(election_, first, last, outcome, ranges_);
        });
    schedule_.jumped(reached - share);
    return reached == share ? budget : voters * reached;
}

}  // namespace quorin::detail
