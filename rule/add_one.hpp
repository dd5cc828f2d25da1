// The add-one completion: the first run at the real budget, then reruns one
// whole unit per voter further while some project outside the outcome fits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "election.hpp"
#include "fixed_budget.hpp"
#include "interruption.hpp"

namespace quorin::detail {

inline double outcome_cost(const Election& election, const std::vector<std::uint32_t>& outcome) {
    double total = 0.0;
    for (std::uint32_t c : outcome) {
        total += election.candidates[c].cost;
    }
    return total;
}

// Whether some listed project outside `outcome` still fits beside it.
inline bool has_fitting_project(const Election& election, const std::vector<std::uint32_t>& outcome,
                                double outcome_cost, double total_budget,
                                std::vector<char>& in_outcome) {
    in_outcome.assign(election.candidates.size(), 0);
    for (std::uint32_t c : outcome) {
        in_outcome[c] = 1;
    }
    for (const Listing& listing : election.listings) {
        if (listing.candidate != not_a_candidate && in_outcome[listing.candidate]) {
            continue;
        }
        if (outcome_cost + listing.cost <= total_budget) {
            return true;
        }
    }
    return false;
}

// Rerunning stops changing the outcome of well-formed input once every
// voter's share is this large: each voter can then pay for every admitted
// project several times over. The sum of admitted costs is its first
// element, in listing order.
inline std::pair<double, double> admitted_cost_and_saturation(const Election& election) {
    double admitted_cost = 0.0;
    for (const Candidate& candidate : election.candidates) {
        admitted_cost += candidate.cost;
    }
    return {admitted_cost, 4.0 * admitted_cost};
}

// Whether a project that is never a candidate fits beside every candidate
// at once: then no outcome can ever overshoot or be exhaustive, and the
// reruns would go on for ever. An outcome
// sums the costs in its own order, which may round above their sum in
// listing order; the bound allows for that (summing m positive terms errs
// by less than m units of roundoff).
inline bool completion_would_never_end(const Election& election, double admitted_cost,
                                     double total_budget) {
    const double roundoff = std::ldexp(1.0, -53);
    const double candidates = static_cast<double>(election.candidates.size());
    const double any_outcome_cost = admitted_cost * (1.0 + 2.0 * (candidates + 1.0) * roundoff);
    if (!(any_outcome_cost <= total_budget)) {
        return false;
    }
    for (const Listing& listing : election.listings) {
        if (listing.candidate == not_a_candidate && any_outcome_cost + listing.cost <= total_budget) {
            return true;
        }
    }
    return false;
}

// Why a completion returned the outcome it holds, and the budget of the
// last step known to give that outcome: the one before the rerun that
// overshot, when one did.
enum class CompletionStop {
    exhaustive,  // no project outside the outcome fits beside it
    overshoot,   // the next rerun's outcome costs more than the budget
    settled,     // the outcome can no longer change as the budget grows
};

struct CompletionEnd {
    double kept_budget = 0.0;
    CompletionStop stop = CompletionStop::settled;
};

// What the completion made, for the tests and the benchmark.
struct CompletionCounts {
    std::size_t runs = 0;          // fixed-budget runs
    std::size_t range_proofs = 0;  // attempts at proving a range of shares
};

// The completion's runs when every whole step is rerun: each run counted in
// `counts`, when given, then preceded by a poll, so that a poll sees the run
// it is about to allow already counted. No step is known to repeat an
// outcome, so `furthest_budget` is the budget itself.
class SteppingRuns {
public:
    explicit SteppingRuns(const Election& election, Interruption interruption = {},
                          CompletionCounts* counts = nullptr)
        : election_(election), interruption_(interruption), counts_(counts) {}

    void run(double budget, std::vector<std::uint32_t>& winners) {
        if (counts_ != nullptr) {
            ++counts_->runs;
        }
        interruption_.poll();
        run_fixed_budget(election_, budget, workspace_, winners, interruption_);
    }

    double furthest_budget(double budget, const std::vector<std::uint32_t>&) { return budget; }

private:
    const Election& election_;
    Interruption interruption_;
    CompletionCounts* counts_;
    Workspace workspace_;
};

// The completion over `runs`, which offers `run(budget, winners)`, filling
// `winners` with candidate indices, and `furthest_budget(budget, outcome)`:
// the budget of the furthest whole step known to give `outcome`, which the
// rerun at `budget` just gave. The latter is asked only while the
// completion goes on. `end`, when given, hears why the completion stopped.
template <class Runs>
std::vector<std::uint32_t> complete_add_one(const Election& election, double total_budget,
                                            Runs& runs, CompletionEnd* end = nullptr) {
    CompletionEnd ending{total_budget, CompletionStop::settled};
    const auto stop = [&](CompletionStop why) {
        ending.stop = why;
        if (end != nullptr) {
            *end = ending;
        }
    };
    std::vector<std::uint32_t> current;
    runs.run(total_budget, current);
    if (election.voter_count == 0) {
        stop(CompletionStop::settled);
        return current;
    }
    const double voters = static_cast<double>(election.voter_count);
    const double share = total_budget / voters;
    if (std::isnan(share)) {
        stop(CompletionStop::settled);
        return current;
    }
    const double whole_share = std::trunc(share);
    const auto [admitted_cost, saturation] = admitted_cost_and_saturation(election);

    if (completion_would_never_end(election, admitted_cost, total_budget)) {
        // The outcome past saturation is the one every later step repeats:
        // jump straight to the first whole share there.
        const double budget =
            std::isinf(whole_share) || std::isinf(saturation)
                ? std::numeric_limits<double>::infinity()
                : voters * (whole_share + std::max(1.0, std::ceil(saturation) - whole_share));
        runs.run(budget, current);
        ending.kept_budget = budget;
        stop(CompletionStop::settled);
        return current;
    }

    std::vector<std::uint32_t> next;
    std::vector<char> in_outcome;
    double current_cost = outcome_cost(election, current);
    double virtual_budget = voters * whole_share;
    bool fits = has_fitting_project(election, current, current_cost, total_budget, in_outcome);
    while (fits) {
        if (virtual_budget / voters >= saturation) {
            stop(CompletionStop::settled);
            return current;
        }
        // Beyond 2^53 a step no longer adds exactly one unit per voter (or
        // nothing at all): double precision is exhausted.
        const double raised = virtual_budget + voters;
        if (raised - virtual_budget != voters) {
            stop(CompletionStop::settled);
            return current;
        }
        virtual_budget = raised;
        runs.run(virtual_budget, next);
        const double next_cost = outcome_cost(election, next);
        if (!(next_cost <= total_budget)) {
            stop(CompletionStop::overshoot);
            return current;
        }
        std::swap(current, next);
        current_cost = next_cost;
        ending.kept_budget = virtual_budget;
        fits = has_fitting_project(election, current, current_cost, total_budget, in_outcome);
        if (fits) {
            // Every step up to there gives the outcome kept, as stepping
            // would have found it.
            virtual_budget = runs.furthest_budget(virtual_budget, current);
            ending.kept_budget = virtual_budget;
        }
    }
    stop(CompletionStop::exhaustive);
    return current;
}

}  // namespace quorin::detail
