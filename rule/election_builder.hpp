// The one way an election is built, whoever reads the caller's input:
// voters first, then the listed projects, then the entries of the three maps
// in any order of keys, then finish(). It decides which listings become
// candidates and in which order a missing key is found, so that every
// caller fails alike on the same input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "election.hpp"
#include "identifier_slots.hpp"

namespace quorin::detail {

class ElectionBuilder {
public:
    static constexpr std::uint32_t absent = IdentifierSlots::absent;

    // The stable identifier a candidate's winners are reported with, given
    // the index of its project's first listing and the project's bytes.
    using NameOf = std::function<const ProjectId*(std::size_t listing, std::string_view project)>;

    // A method that takes an identifier and says true, or sets `is_new`,
    // now holds a view of its bytes, which must stay valid until finish().

    void reserve_voters(std::size_t count) { voters_.reserve(count); }
    // An entry of `voters`; duplicates count towards the divisor of the budget.
    bool add_voter(std::string_view voter) {
        bool is_new = false;
        voters_.intern(voter, is_new);
        ++voter_count_;
        listed_voters_ = voters_.size();
        return is_new;
    }

    void reserve_listings(std::size_t count);
    // An entry of `projects`: its project's slot.
    std::uint32_t list_project(std::string_view project, bool& is_new);

    std::size_t project_count() const { return projects_.size(); }

    // From here on the listed projects are known. The slot of the listed
    // project a map key names, or absent.
    std::uint32_t listed_project(std::string_view key) const { return projects_.find(key); }

    // An entry of `cost` or `total_utility`: ignored for absent, and of two
    // keys with the same bytes the first counts.
    void set_cost(std::uint32_t project, double cost);
    void set_total_utility(std::uint32_t project, std::int64_t total);

    // Whether an entry of `approvers_utilities` brings the pairs of
    // `project` into the election: only a listed project of known positive
    // cost can become a candidate, and only its first entry counts. Costs
    // must all be set before.
    bool takes_pairs(std::uint32_t project) const;
    // Room for `count` pairs in all; more than 2^32 - 2 throw std::length_error.
    void reserve_pairs(std::size_t count);
    // Room for `count` more pairs, growing geometrically.
    void make_room_for_pairs(std::size_t count);
    // The pairs of a project that takes them, in caller order, between
    // these two calls.
    void begin_pairs(std::uint32_t project);
    // The voter slot of a supporter; one missing from `voters` takes a slot
    // after theirs, and starts with nothing.
    std::uint32_t supporter(std::string_view voter, bool& is_new) { return voters_.intern(voter, is_new); }
    void add_pair(std::uint32_t supporter_slot, std::int64_t utility) {
        pair_voter_.push_back(supporter_slot);
        pair_utility_.push_back(static_cast<double>(utility));
    }
    void end_pairs(std::uint32_t project);

    // Walks the listings as a fixed-budget run reads the maps: a listing
    // needs its cost; one of positive cost its entry of approvers_utilities;
    // one with supporters its total utility. The first listing that lacks
    // one throws std::out_of_range ("_Map_base::at"). Then the election is
    // finished (finish_election) and the builder is spent.
    Election finish(const NameOf& name_of);

private:
    // What the maps say about one listed project, by its slot.
    struct ProjectFacts {
        std::string_view name;
        std::size_t first_listing = 0;
        double cost = 0.0;
        std::int64_t total_utility = 0;
        std::size_t first_pair = 0;
        std::size_t end_pair = 0;
        bool has_cost = false;
        bool has_supporters = false;
        bool has_total_utility = false;
    };

    IdentifierSlots voters_;
    std::size_t voter_count_ = 0;
    std::size_t listed_voters_ = 0;
    IdentifierSlots projects_;
    std::vector<std::uint32_t> listing_;  // project slot, per entry of `projects`
    std::vector<ProjectFacts> facts_;     // by project slot
    std::vector<std::uint32_t> pair_voter_;
    std::vector<double> pair_utility_;
};

}  // namespace quorin::detail
