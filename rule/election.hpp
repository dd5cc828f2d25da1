// The string-keyed input translated once into dense, index-based arrays,
// so that runs of the rule never hash or copy an identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "equal_shares.hpp"

namespace quorin::detail {

inline constexpr std::uint32_t not_a_candidate = std::numeric_limits<std::uint32_t>::max();

// A project admitted to the running: positive cost and at least one supporter.
struct Candidate {
    const ProjectId* id;
    double cost;
    std::int64_t total_utility;
    // Its supporters are pairs [first_pair, end_pair) of the election.
    std::size_t first_pair;
    std::size_t end_pair;
    // The least utility among them, once the election is finished.
    double least_utility = 0.0;
};

// One entry of `projects`, as the completion's fit test reads it.
struct Listing {
    double cost;
    std::uint32_t candidate;  // not_a_candidate when never admitted
};

struct Election {
    // Entries of `voters`, duplicates included: the divisor of the budget.
    std::size_t voter_count = 0;
    // Voter slots [0, listed_voters) receive a share; the slots after them
    // are supporters missing from `voters`, who start with nothing.
    std::size_t listed_voters = 0;
    std::size_t voter_slots = 0;
    // In the order of their first listing in `projects`.
    std::vector<Candidate> candidates;
    std::vector<Listing> listings;
    // Every candidate's (voter slot, utility) pairs, in caller order.
    std::vector<std::uint32_t> pair_voter;
    std::vector<double> pair_utility;
};

// The election of native callers' containers, built by ElectionBuilder: a
// missing key throws std::out_of_range ("_Map_base::at") here and nowhere
// later.
Election prepare_election(const std::vector<VoterId>& voters,
                          const std::vector<ProjectId>& projects, const CostMap& cost,
                          const ApproverUtilityMap& approvers_utilities,
                          const TotalUtilityMap& total_utility);

// Checks the candidates and keeps only what a run can use; the builder ends
// with it. Input on which the rule's arithmetic could spend more than the
// budget is refused with std::invalid_argument naming the project: a voter
// listed twice in its pairs (its money would count twice), a negative
// utility (a payment that hands money back), a total utility
// other than the sum of its pairs (payments that fall short of the cost),
// a total of 2^51 or more (too little room for fractions of a vote), a
// total of 2^32 times its least utility or more (payments off by too many
// roundings), and a cost so small against its total that a payment per unit
// of utility underflows. Candidates with a negative total are never examined and
// supporters of utility 0 never pay nor stop a walk that could buy: both
// are dropped, which changes no outcome.
void finish_election(Election& election);

// Throws std::invalid_argument "what['id'] reason" for a candidate the
// rule cannot price.
[[noreturn]] void refuse_candidate(const Candidate& candidate, const std::string& what,
                                   const std::string& reason);

}  // namespace quorin::detail
