// Shared by the native tests: an election as callers pass it, keyed by
// strings, and its translation into the rule's dense arrays.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "election.hpp"
#include "equal_shares.hpp"

struct Ballot {
    std::vector<quorin::VoterId> voters;
    std::vector<quorin::ProjectId> projects;
    quorin::CostMap cost;
    quorin::ApproverUtilityMap approvers;
    quorin::TotalUtilityMap totals;
    double budget = 0.0;
};

// One project as worked examples write it: its cost, its supporters and its
// total utility side by side.
struct Proposal {
    quorin::ProjectId id;
    double cost;
    std::vector<std::pair<quorin::VoterId, std::int64_t>> supporters;
    std::int64_t total_utility;
};

// The election of these proposals, listed in their order unless `listing`
// gives `projects` as passed to the rule.
inline Ballot ballot_of(std::vector<quorin::VoterId> voters, const std::vector<Proposal>& proposals,
                        double budget, std::vector<quorin::ProjectId> listing = {}) {
    Ballot b;
    b.voters = std::move(voters);
    b.projects = std::move(listing);
    const bool listed_in_order = b.projects.empty();
    for (const Proposal& p : proposals) {
        if (listed_in_order) {
            b.projects.push_back(p.id);
        }
        b.cost[p.id] = p.cost;
        b.approvers[p.id] = p.supporters;
        b.totals[p.id] = p.total_utility;
    }
    b.budget = budget;
    return b;
}

// Each project's total utility, the sum of its pairs' utilities, as in
// well-formed input.
inline void sum_totals(Ballot& b) {
    for (const auto& [project, pairs] : b.approvers) {
        b.totals[project] = 0;
        for (const auto& pair : pairs) {
            b.totals[project] += pair.second;
        }
    }
}

inline quorin::detail::Election prepared(const Ballot& b) {
    return quorin::detail::prepare_election(b.voters, b.projects, b.cost, b.approvers, b.totals);
}
