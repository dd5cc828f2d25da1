// quorin._explanation: why an outcome is what it is, for the quorin
// command. It converts the six arguments as quorinbindings does, runs the
// rule's own recording run (at the kept budget of the completion, for the
// add-one rule) and returns plain Python data; quorinbindings itself keeps
// exactly its two functions.
#include <pybind11/pybind11.h>

#include "arguments.hpp"
#include "outcomes.hpp"
#include "pending_signals.hpp"
#include "recorded_run.hpp"

namespace py = pybind11;
using namespace quorin;

namespace {

// Turns the completion's stop kind into the string the explanation reports under "stop".
const char* stop_name(detail::CompletionStop stop) {
    switch (stop) {
        case detail::CompletionStop::exhaustive: return "exhaustive";
        case detail::CompletionStop::overshoot: return "overshoot";
        case detail::CompletionStop::settled: return "settled";
    }
    // Reached only for a value outside the three named kinds, which is then reported as "settled".
    return "settled";
}

// Why a candidate that was not bought lost.
const char* reason_lost(const detail::CandidateRecord& candidate) {
    // A candidate that was never affordable gets that reason; any other gets "outbid" when
    // unaffordable_in_round is positive (for example 3) and "unpayable" when it is 0.
    if (!candidate.ever_affordable) {
        return "never affordable";
    }
    return candidate.unaffordable_in_round > 0 ? "outbid" : "unpayable";
}

// `arguments`: the six arguments of quorinbindings' functions.
py::dict explain(py::tuple arguments, bool completion) {
    // The count is checked before conversion, so a tuple of the wrong size runs no caller code.
    if (arguments.size() != 6) {
        throw py::type_error("explain takes the six arguments of equal_shares_utils as one tuple");
    }
    const std::optional<bindings::ConvertedArguments> converted = bindings::convert_arguments(
        {arguments[0].ptr(), arguments[1].ptr(), arguments[2].ptr(), arguments[3].ptr(),
         arguments[4].ptr(), arguments[5].ptr()});
    // The conversion's own TypeError text is not used here; this one short message covers any
    // argument that does not convert.
    if (!converted) {
        throw py::type_error("the arguments do not convert as quorinbindings converts them");
    }
    const detail::Election& election = converted->election;
    detail::reject_nan_budget(converted->total_budget);

    py::dict explanation;
    double budget = converted->total_budget;
    std::vector<std::uint32_t> outcome;
    // With the completion, the budget used for the recording, the share and the prices becomes the
    // completion's kept budget, not the one passed in.
    if (completion) {
        detail::CompletionEnd end;
        outcome = detail::add_one_outcome(election, budget, bindings::by_pending_signals, &end);
        budget = end.kept_budget;
        explanation["stop"] = stop_name(end.stop);
    } else {
        outcome = detail::fixed_budget_outcome(election, budget, bindings::by_pending_signals);
        explanation["stop"] = py::none();
    }
    // The recording run is a second fixed-budget run at that budget; it must buy the same
    // candidates in the same order as the outcome, or the call throws.
    const detail::RunRecord record =
        detail::record_fixed_budget(election, budget, bindings::by_pending_signals);
    std::vector<std::uint32_t> recorded;
    for (const detail::WinnerRecord& winner : record.winners) {
        recorded.push_back(winner.candidate);
    }
    if (recorded != outcome) {
        throw std::logic_error("the recording run bought other projects than the rule");
    }

    // Each voter's share of the budget, for example 1000 / 4 voters = 250; an election with no
    // voters reports 0.0 instead of dividing by zero.
    explanation["share"] =
        election.voter_count > 0 ? budget / static_cast<double>(election.voter_count) : 0.0;
    py::list winners;
    for (const detail::WinnerRecord& winner : record.winners) {
        py::dict entry;
        entry["project"] = *election.candidates[winner.candidate].id;
        entry["round"] = winner.round;
        entry["price"] = winner.price;
        entry["payers"] = winner.payers;
        entry["paid_all_held"] = winner.paid_all_held;
        entry["paid"] = winner.paid;
        winners.append(entry);
    }
    explanation["winners"] = winners;
    py::list others;
    // record.candidates is indexed like election.candidates, and bought candidates are skipped
    // because they already appear under "winners".
    for (std::size_t c = 0; c < election.candidates.size(); ++c) {
        const detail::CandidateRecord& candidate = record.candidates[c];
        if (candidate.bought) {
            continue;
        }
        py::dict entry;
        entry["project"] = *election.candidates[c].id;
        entry["reason"] = reason_lost(candidate);
        entry["held_at_end"] = candidate.held_at_end;
        others.append(entry);
    }
    explanation["others"] = others;
    return explanation;
}

}  // namespace

PYBIND11_MODULE(_explanation, m) {
    m.def("explain", &explain);
}
