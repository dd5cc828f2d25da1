#include "election.hpp"

#include "election_builder.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorin::detail {

// An identifier in quotes, every byte outside printable ASCII escaped, so
// that the message is always valid text whatever the bytes.
static std::string quoted(std::string_view id) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "'";
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            text += "\\x";
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        } else {
            if (byte == '\'' || byte == '\\') {
                text += '\\';
            }
            text += c;
        }
    }
    return text + "'";
}

Election prepare_election(const std::vector<VoterId>& voters,
                          const std::vector<ProjectId>& projects, const CostMap& cost,
                          const ApproverUtilityMap& approvers_utilities,
                          const TotalUtilityMap& total_utility) {
    ElectionBuilder builder;
    builder.reserve_voters(voters.size());
    for (const VoterId& voter : voters) {
        builder.add_voter(voter);
    }
    builder.reserve_listings(projects.size());
    std::vector<const ProjectId*> distinct;  // by project slot
    for (const ProjectId& project : projects) {
        bool is_new = false;
        builder.list_project(project, is_new);
        if (is_new) {
            distinct.push_back(&project);
        }
    }
    // Sized once: every pair of the map could be needed, but no more.
    std::size_t pairs = 0;
    for (const auto& entry : approvers_utilities) {
        pairs += entry.second.size();
    }
    builder.reserve_pairs(pairs);

    // The maps' entries of the listed projects are all that can matter.
    for (std::uint32_t slot = 0; slot < distinct.size(); ++slot) {
        const ProjectId& project = *distinct[slot];
        if (const auto entry = cost.find(project); entry != cost.end()) {
            builder.set_cost(slot, entry->second);
        }
        const auto entry = approvers_utilities.find(project);
        if (entry != approvers_utilities.end() && builder.takes_pairs(slot)) {
            builder.begin_pairs(slot);
            for (const auto& [voter, utility] : entry->second) {
                bool is_new = false;
                builder.add_pair(builder.supporter(voter, is_new), utility);
            }
            builder.end_pairs(slot);
        }
        if (const auto entry = total_utility.find(project); entry != total_utility.end()) {
            builder.set_total_utility(slot, entry->second);
        }
    }
    // The caller's strings outlive the election.
    return builder.finish(
        [&projects](std::size_t listing, std::string_view) { return &projects[listing]; });
}

void refuse_candidate(const Candidate& candidate, const std::string& what, const std::string& reason) {
    throw std::invalid_argument(what + "[" + quoted(*candidate.id) + "] " + reason);
}

// Counts reach a candidate's total. From here on doubles keep them to less
// than a whole vote's fraction, and the completion's bounds, which need room
// above a count to tell its whole part, no longer hold.
inline constexpr std::int64_t largest_total = std::int64_t{1} << 51;

// A walk in doubles can miss the exact payment by as many roundings of it as
// the total is times the least utility (a supporter of large utility
// misjudged at the boundary shifts the payment onto those of small
// utility). Past this span the error is no longer small against the
// payment, and the completion's bounds cannot tell outcomes apart.
inline constexpr double widest_span = 0x1p32;

// Refuses a candidate the rule's arithmetic cannot price soundly; true when
// it can ever be bought.
static bool check_candidate(const Election& election, const Candidate& candidate,
                            std::uint32_t mark, std::vector<std::uint32_t>& listed_by) {
    if (candidate.total_utility < 0) {
        return false;  // never examined: the scan stops above negative values
    }
    __int128 sum = 0;
    double least = std::numeric_limits<double>::infinity();  // of positive ones
    for (std::size_t i = candidate.first_pair; i < candidate.end_pair; ++i) {
        const double utility = election.pair_utility[i];
        if (utility > 0) {
            least = std::min(least, utility);
        }
        if (utility < 0) {
            refuse_candidate(candidate, "approvers_utilities", "gives a voter a negative utility");
        }
        if (utility >= static_cast<double>(largest_total)) {
            refuse_candidate(candidate, "approvers_utilities",
                   "gives a voter a utility too large for exact vote counts (at most 2^51 - 1)");
        }
        // Whole and below 2^51, so the double held it exactly.
        sum += static_cast<std::int64_t>(utility);
    }
    if (sum != candidate.total_utility) {
        refuse_candidate(candidate, "total_utility",
               "is " + std::to_string(candidate.total_utility) +
                   ", not the sum of the utilities in its pairs");
    }
    for (std::size_t i = candidate.first_pair; i < candidate.end_pair; ++i) {
        std::uint32_t& last = listed_by[election.pair_voter[i]];
        if (last == mark) {
            refuse_candidate(candidate, "approvers_utilities", "lists a voter more than once");
        }
        last = mark;
    }
    if (candidate.total_utility >= largest_total) {
        refuse_candidate(candidate, "total_utility",
               "is " + std::to_string(candidate.total_utility) +
                   ", too large for exact vote counts (at most 2^51 - 1)");
    }
    if (candidate.total_utility == 0) {
        return false;  // every supporter has utility 0
    }
    if (static_cast<double>(candidate.total_utility) >= widest_span * least) {
        refuse_candidate(candidate, "approvers_utilities",
                         "spans utilities too widely for exact payments: its total is 2^32 "
                         "times its least utility or more");
    }
    if (candidate.cost / static_cast<double>(candidate.total_utility) <
        std::numeric_limits<double>::min()) {
        refuse_candidate(candidate, "cost",
               "is too small against its total utility: its payments would underflow");
    }
    return true;
}

// Whether the candidates' pairs follow each other in candidate order, so
// that keeping some of them can move them forward in place.
static bool pairs_in_candidate_order(const Election& election) {
    std::size_t end = 0;
    for (const Candidate& candidate : election.candidates) {
        if (candidate.first_pair < end) {
            return false;
        }
        end = candidate.end_pair;
    }
    return true;
}

void finish_election(Election& election) {
    // Per voter slot, the mark of the last candidate that listed it.
    std::vector<std::uint32_t> listed_by(election.voter_slots, 0);
    std::vector<std::uint32_t> kept_as(election.candidates.size(), not_a_candidate);
    std::size_t kept = 0;
    for (std::uint32_t c = 0; c < election.candidates.size(); ++c) {
        if (check_candidate(election, election.candidates[c], c + 1, listed_by)) {
            kept_as[c] = static_cast<std::uint32_t>(kept);
            election.candidates[kept++] = election.candidates[c];
        }
    }
    election.candidates.resize(kept);

    // Pairs of utility 0, and those of no candidate, are dropped.
    std::vector<std::uint32_t> moved_voter;
    std::vector<double> moved_utility;
    const bool in_place = pairs_in_candidate_order(election);
    std::vector<std::uint32_t>& pair_voter = in_place ? election.pair_voter : moved_voter;
    std::vector<double>& pair_utility = in_place ? election.pair_utility : moved_utility;
    if (!in_place) {
        std::size_t pairs = 0;
        for (const Candidate& candidate : election.candidates) {
            pairs += candidate.end_pair - candidate.first_pair;
        }
        moved_voter.reserve(pairs);
        moved_utility.reserve(pairs);
    }
    std::size_t pairs_kept = 0;
    for (Candidate& candidate : election.candidates) {
        const std::size_t first_pair = pairs_kept;
        candidate.least_utility = std::numeric_limits<double>::infinity();
        for (std::size_t i = candidate.first_pair; i < candidate.end_pair; ++i) {
            const double utility = election.pair_utility[i];
            if (utility == 0) {
                continue;
            }
            candidate.least_utility = std::min(candidate.least_utility, utility);
            if (in_place) {
                pair_voter[pairs_kept] = election.pair_voter[i];
                pair_utility[pairs_kept] = utility;
            } else {
                pair_voter.push_back(election.pair_voter[i]);
                pair_utility.push_back(utility);
            }
            ++pairs_kept;
        }
        candidate.first_pair = first_pair;
        candidate.end_pair = pairs_kept;
    }
    if (in_place) {
        election.pair_voter.resize(pairs_kept);
        election.pair_utility.resize(pairs_kept);
    } else {
        election.pair_voter = std::move(moved_voter);
        election.pair_utility = std::move(moved_utility);
    }
    for (Listing& listing : election.listings) {
        if (listing.candidate != not_a_candidate) {
            listing.candidate = kept_as[listing.candidate];
        }
    }
}

}  // namespace quorin::detail
