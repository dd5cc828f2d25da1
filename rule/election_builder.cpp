/*
 * Records what the caller's containers say about voters, listed projects and map entries in flat
 * tables indexed by project slot, then finish() walks the listings in order to turn them into an
 * Election. list_project interns each listing and opens a facts entry for a new project; set_cost
 * and set_total_utility keep only the first value per slot; begin_pairs and end_pairs bracket a
 * project's range in the shared pair arrays. Costs must all be set before takes_pairs is asked,
 * and finish() leaves the builder empty.
 */
#include "election_builder.hpp"

#include <algorithm>
#include <stdexcept>

namespace quorin::detail {
namespace {

// Indexes at or above not_a_candidate are refused because that value marks a listing with no
// candidate; an index of 2^32 - 1 would otherwise read as "none".
std::uint32_t checked_index(std::size_t index) {
    if (index >= not_a_candidate) {
        throw std::length_error("equal shares: more than 2^32 - 1 projects");
    }
    return static_cast<std::uint32_t>(index);
}

// Every missing key, wherever finish() finds it, surfaces with this one exception type and text.
[[noreturn]] void missing_key() { throw std::out_of_range("_Map_base::at"); }

// Grows `values` geometrically even when told sizes piece by piece.
template <class Vector>
void make_room(Vector& values, std::size_t extra) {
    // Reserves the larger of what is asked and twice the capacity: size 10, capacity 12, extra 5
    // reserves max(15, 24) = 24, so many small requests still grow geometrically.
    if (values.capacity() - values.size() < extra) {
        values.reserve(std::max(values.size() + extra, 2 * values.capacity()));
    }
}

}  // namespace

void ElectionBuilder::reserve_listings(std::size_t count) {
    projects_.reserve(count);
    facts_.reserve(count);
    make_room(listing_, count);
}

// Every listing is appended, repeats included, so listing_ keeps one slot per entry of projects;
// facts_ grows only on first sight, staying indexed by slot, with first_listing the index of that
// first entry.
std::uint32_t ElectionBuilder::list_project(std::string_view project, bool& is_new) {
    const std::uint32_t slot = projects_.intern(project, is_new);
    if (is_new) {
        facts_.push_back({project, listing_.size()});
    }
    listing_.push_back(slot);
    return slot;
}

// Keys naming no listed project arrive as absent and are ignored; once has_cost is set, later
// entries for the slot are ignored, so the first wins.
void ElectionBuilder::set_cost(std::uint32_t project, double cost) {
    if (project != absent && !facts_[project].has_cost) {
        facts_[project].cost = cost;
        facts_[project].has_cost = true;
    }
}

void ElectionBuilder::set_total_utility(std::uint32_t project, std::int64_t total) {
    if (project != absent && !facts_[project].has_total_utility) {
        facts_[project].total_utility = total;
        facts_[project].has_total_utility = true;
    }
}

// False once pairs were taken, so a second entry is skipped; an unset, zero or negative cost also
// gives false, which is why costs must be set first.
bool ElectionBuilder::takes_pairs(std::uint32_t project) const {
    if (project == absent) {
        return false;
    }
    const ProjectFacts& facts = facts_[project];
    return !facts.has_supporters && facts.has_cost && facts.cost > 0;
}

// Refuses before allocating anything, so an oversized count leaves the builder unchanged.
void ElectionBuilder::reserve_pairs(std::size_t count) {
    if (count >= not_a_candidate) {
        throw std::length_error("equal shares: more than 2^32 - 1 supporter pairs");
    }
    pair_voter_.reserve(count);
    pair_utility_.reserve(count);
}

void ElectionBuilder::make_room_for_pairs(std::size_t count) {
    make_room(pair_voter_, count);
    make_room(pair_utility_, count);
}

void ElectionBuilder::begin_pairs(std::uint32_t project) {
    facts_[project].first_pair = pair_voter_.size();
}

void ElectionBuilder::end_pairs(std::uint32_t project) {
    facts_[project].end_pair = pair_voter_.size();
    facts_[project].has_supporters = true;
}

// For each listing in order: its cost, then for a positive cost its supporter entry, then for a
// non-empty pair range its total; the first gap throws. A repeated project becomes one candidate,
// which every later listing of it shares.
Election ElectionBuilder::finish(const NameOf& name_of) {
    Election election;
    election.voter_count = voter_count_;
    election.listed_voters = listed_voters_;
    election.voter_slots = voters_.size();

    std::vector<std::uint32_t> candidate_of(projects_.size(), not_a_candidate);
    election.listings.reserve(listing_.size());
    for (const std::uint32_t project : listing_) {
        const ProjectFacts& facts = facts_[project];
        if (!facts.has_cost) {
            missing_key();
        }
        Listing listing{facts.cost, not_a_candidate};
        if (facts.cost > 0) {
            if (!facts.has_supporters) {
                missing_key();
            }
            if (facts.end_pair > facts.first_pair) {
                if (!facts.has_total_utility) {
                    missing_key();
                }
                if (candidate_of[project] == not_a_candidate) {
                    candidate_of[project] = checked_index(election.candidates.size());
                    // name_of gets the index of the project's first listing and its interned
                    // bytes.
                    election.candidates.push_back({name_of(facts.first_listing, facts.name),
                                                   facts.cost, facts.total_utility, facts.first_pair,
                                                   facts.end_pair});
                }
                listing.candidate = candidate_of[project];
            }
        }
        election.listings.push_back(listing);
    }
    election.pair_voter = std::move(pair_voter_);
    election.pair_utility = std::move(pair_utility_);
    // The tables go before the election is checked, so that the peak stays low.
    *this = ElectionBuilder();
    finish_election(election);
    return election;
}

}  // namespace quorin::detail
