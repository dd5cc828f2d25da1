// The one builder of elections: its keyed hash, its table of identifiers,
// and what it admits, whichever order the maps' entries arrive in.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ballot.hpp"
#include "election_builder.hpp"
#include "expect_missing_key.hpp"
#include "identifier_slots.hpp"
#include "keyed_hash.hpp"

using quorin::detail::Election;
using quorin::detail::ElectionBuilder;
using quorin::detail::HashKey;
using quorin::detail::IdentifierSlots;
using quorin::detail::keyed_hash;

namespace {

// Every length up to three blocks, so that each way of reading a tail is met.
std::vector<std::string> strings_of_every_length() {
    // Twenty-five strings of lengths 0 to 24, the empty string included; 24 bytes is three blocks,
    // so a block here is 8 bytes.
    std::vector<std::string> strings;
    for (std::size_t length = 0; length <= 24; ++length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            // Each string is a prefix of the alphabet, e.g. length 3 gives "abc"; i stays below
            // 24, so every byte lies in 'a' to 'x'.
            s += static_cast<char>('a' + i);
        }
        strings.push_back(s);
    }
    return strings;
}

}  // namespace

TEST(KeyedHash, EveryByteAndTheLengthChangeTheHash) {
    for (const std::string& s : strings_of_every_length()) {
        const std::uint64_t hash = keyed_hash(s);
        for (std::size_t i = 0; i < s.size(); ++i) {
            std::string changed = s;
            // Flipping only the top bit turns an ASCII letter into a byte above 127, so bytes
            // outside ASCII must reach the hash as well.
            changed[i] = static_cast<char>(changed[i] ^ 0x80);
            EXPECT_NE(keyed_hash(changed), hash) << s << " at " << i;
        }
        // A trailing zero byte is not the end of the string.
        EXPECT_NE(keyed_hash(s + '\0'), hash) << s;
    }
}

TEST(KeyedHash, DependsOnTheKey) {
    // The two keys differ in their second word only, so a hash that ignored that word would fail
    // here.
    const HashKey one{1, 2};
    const HashKey other{1, 3};
    for (const std::string& s : strings_of_every_length()) {
        // A copy of the same bytes in a new string must hash alike: the hash depends on the
        // content and the key, not on the address.
        EXPECT_EQ(keyed_hash(s, one), keyed_hash(std::string(s), one));
        EXPECT_NE(keyed_hash(s, one), keyed_hash(s, other)) << s;
    }
}

TEST(IdentifierSlots, GivesSlotsInOrderOfFirstSightAndFindsByBytes) {
    // Enough to rebuild the table several times.
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i) {
        // 7919 is odd and not a multiple of 5, so it shares no factor with 5000 and i*7919 % 5000
        // visits each of 0 to 4999 once, e.g. i = 1 gives "voter-2919"; the 5000 names are
        // therefore distinct and arrive out of numeric order.
        names.push_back("voter-" + std::to_string(i * 7919 % 5000));
    }
    IdentifierSlots slots;
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        bool is_new = false;
        // Each new name takes the next slot, so the slot equals the position of first sight and
        // is_new comes back true.
        ASSERT_EQ(slots.intern(names[i], is_new), i);
        ASSERT_TRUE(is_new);
    }
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        // Equal bytes at another address are the same identifier.
        const std::string copy = names[i];
        bool is_new = true;
        EXPECT_EQ(slots.intern(copy, is_new), i);
        EXPECT_FALSE(is_new);
        EXPECT_EQ(slots.find(copy), i);
    }
    // No i yields 5000 after the modulus, so this name was never interned.
    EXPECT_EQ(slots.find("voter-5000"), IdentifierSlots::absent);
    // The view is "voter-1" plus a NUL byte, 8 bytes long: a kept name followed by an extra zero
    // byte must not match it.
    EXPECT_EQ(slots.find(std::string_view("voter-1\0", 8)), IdentifierSlots::absent);
    EXPECT_EQ(slots.size(), names.size());
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        // The very bytes met again are found by their address too.
        bool is_new = true;
        EXPECT_EQ(slots.intern(names[i], is_new), i);
        EXPECT_FALSE(is_new);
    }
}

// A view that starts where a kept identifier does but is shorter or longer
// is another identifier: the address alone does not decide.
TEST(IdentifierSlots, AViewAtAKeptAddressWithAnotherLengthIsAnotherIdentifier) {
    // Both views share one start address: the first 3 bytes are "abc", all 6 are "abcdef", and
    // each must get its own slot.
    const std::string text = "abcdef";
    IdentifierSlots slots;
    bool is_new = false;
    EXPECT_EQ(slots.intern(std::string_view(text.data(), 3), is_new), 0u);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(slots.intern(std::string_view(text.data(), 6), is_new), 1u);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(slots.intern(std::string_view(text.data(), 3), is_new), 0u);
    EXPECT_FALSE(is_new);
}

TEST(ElectionBuilder, AdmitsListedProjectsOfPositiveCostWithSupporters) {
    Ballot b;
    // v1 is listed twice: voter_count counts the 3 entries as passed, listed_voters the 2 distinct
    // names.
    b.voters = {"v1", "v2", "v1"};
    b.projects = {"Free", "Empty", "A", "Negative", "A"};
    // Free has cost 0 and Negative a negative cost, so neither is admitted; Negative has no
    // supporters entry or total and still raises nothing, and Unlisted is never listed, so its
    // entries are ignored.
    b.cost = {{"Free", 0.0}, {"Empty", 5.0}, {"A", 4.0}, {"Negative", -1.0}, {"Unlisted", 1.0}};
    b.approvers = {{"Free", {{"ghost", 1}}},
                   {"Empty", {}},
                   {"A", {{"v2", 2}, {"stranger", 1}}},
                   {"Unlisted", {{"other stranger", 1}}}};
    // A's total 3 is the sum of its utilities 2 and 1; no other project needs a total, Empty
    // because its supporter list is empty.
    b.totals = {{"A", 3}};
    const Election election = prepared(b);

    EXPECT_EQ(election.voter_count, 3u);
    EXPECT_EQ(election.listed_voters, 2u);
    // Only A's supporters get slots: the one missing from `voters` after them.
    EXPECT_EQ(election.voter_slots, 3u);
    ASSERT_EQ(election.candidates.size(), 1u);
    // The candidate's id is the address of A's first listing in b.projects, not a copy of the
    // string.
    EXPECT_EQ(election.candidates[0].id, &b.projects[2]);
    // v2 has slot 1 and stranger takes slot 2; ghost and other stranger get none, as their
    // projects are not admitted.
    EXPECT_EQ(election.pair_voter, (std::vector<std::uint32_t>{1, 2}));
    ASSERT_EQ(election.listings.size(), 5u);
    const std::uint32_t none = quorin::detail::not_a_candidate;
    // Both listings of A point to candidate 0, and each listing keeps its cost even when it is not
    // a candidate.
    const std::vector<std::uint32_t> expected{none, none, 0, none, 0};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(election.listings[i].candidate, expected[i]) << i;
        EXPECT_EQ(election.listings[i].cost, b.cost.at(b.projects[i])) << i;
    }
}

TEST(ElectionBuilder, FindsMissingKeysInListingOrder) {
    struct Case {
        const char* what;
        void (*change)(Ballot&);
        bool throws;
    };
    const Case cases[] = {
        {"complete", [](Ballot&) {}, false},
        {"no cost", [](Ballot& b) { b.cost.erase("B"); }, true},
        {"no supporters entry", [](Ballot& b) { b.approvers.erase("B"); }, true},
        {"no total", [](Ballot& b) { b.totals.erase("B"); }, true},
        {"free: no supporters entry needed", [](Ballot& b) {
             // A project of cost 0 needs neither a supporters entry nor a total.
             b.cost["B"] = 0.0;
             b.approvers.erase("B");
             b.totals.erase("B");
         }, false},
        {"no supporters: no total needed", [](Ballot& b) {
             // An empty supporter list needs no total.
             b.approvers["B"] = {};
             b.totals.erase("B");
         }, false},
    };
    for (const Case& c : cases) {
        Ballot b;
        b.voters = {"v"};
        b.projects = {"A", "B"};
        // Each case starts from two admissible projects; sum_totals gives each a total of 1, so
        // only the case's change decides whether a key is missing.
        b.cost = {{"A", 1.0}, {"B", 1.0}};
        b.approvers = {{"A", {{"v", 1}}}, {"B", {{"v", 1}}}};
        sum_totals(b);
        c.change(b);
        SCOPED_TRACE(c.what);
        if (c.throws) {
            expect_missing_key([&] { prepared(b); });
        } else {
            EXPECT_NO_THROW(prepared(b));
        }
    }
}

// The bindings feed the maps in the caller's order, keys of equal bytes
// included; the election must not depend on it.
TEST(ElectionBuilder, BuildsTheSameElectionWhateverTheOrderOfTheMaps) {
    // A fixed seed makes every round reproducible.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        Ballot b;
        for (int v = 0; v < 12; ++v) {
            // Twelve draws from fifteen names, so a voter may be listed twice and some names are
            // never listed.
            b.voters.push_back("v" + std::to_string(rng() % 15));
        }
        for (int p = 0; p < 8; ++p) {
            // Eight listings from six names, so projects repeat and a later draw overwrites an
            // earlier cost.
            const std::string project = "p" + std::to_string(rng() % 6);
            b.projects.push_back(project);
            b.cost[project] = static_cast<double>(rng() % 4);
            std::set<std::string> supporters;
            // Up to three supporters drawn from twenty names; v15 to v19 are never voters, so
            // strangers appear, and the set keeps each supporter once and in sorted order.
            for (unsigned s = rng() % 4; s > 0; --s) {
                supporters.insert("v" + std::to_string(rng() % 20));
            }
            // Clearing means a project listed twice keeps only the pairs of its last draw,
            // matching what prepared sees.
            b.approvers[project].clear();
            for (const std::string& voter : supporters) {
                b.approvers[project].emplace_back(voter, 1 + rng() % 3);
            }
        }
        sum_totals(b);
        const Election expected = prepared(b);

        ElectionBuilder builder;
        std::vector<std::string> kept;  // the bytes the builder sees
        // The builder is handed views into these strings; reserving more than the at most 64
        // strings pushed keeps emplace_back from reallocating, so each string stays where it was
        // when passed.
        kept.reserve(1000);
        for (const std::string& voter : b.voters) {
            builder.add_voter(kept.emplace_back(voter));
        }
        for (const std::string& project : b.projects) {
            bool is_new = false;
            builder.list_project(kept.emplace_back(project), is_new);
        }
        // Each map in its own order, unrelated to the listings, twice: the second,
        // at other addresses and with other values, must change nothing.
        for (int pass = 0; pass < 2; ++pass) {
            for (auto entry = b.cost.begin(); entry != b.cost.end(); ++entry) {
                // The second pass offers each cost plus one, e.g. 2 then 3, yet the result is
                // compared with the unchanged b.cost, so the first value set must be the one kept.
                builder.set_cost(builder.listed_project(entry->first), entry->second + pass);
            }
        }
        for (int pass = 0; pass < 2; ++pass) {
            for (auto entry = b.approvers.begin(); entry != b.approvers.end(); ++entry) {
                const std::uint32_t project = builder.listed_project(entry->first);
                // A project the builder declines gets no begin_pairs/end_pairs bracket at all.
                if (!builder.takes_pairs(project)) {
                    continue;
                }
                builder.begin_pairs(project);
                for (const auto& [voter, utility] : entry->second) {
                    bool is_new = false;
                    // Every supporter is a fresh copy at a new address, so supporter must
                    // recognise a voter already seen by its bytes.
                    builder.add_pair(builder.supporter(kept.emplace_back(voter), is_new), utility);
                }
                builder.end_pairs(project);
            }
            for (auto entry = b.totals.begin(); entry != b.totals.end(); ++entry) {
                builder.set_total_utility(builder.listed_project(entry->first),
                                          entry->second + pass);
            }
        }
        const Election built = builder.finish(
            [&b](std::size_t listing, std::string_view) { return &b.projects[listing]; });

        SCOPED_TRACE(round);
        EXPECT_EQ(built.voter_count, expected.voter_count);
        EXPECT_EQ(built.listed_voters, expected.listed_voters);
        EXPECT_EQ(built.voter_slots, expected.voter_slots);
        ASSERT_EQ(built.candidates.size(), expected.candidates.size());
        for (std::size_t c = 0; c < built.candidates.size(); ++c) {
            const auto& ours = built.candidates[c];
            const auto& theirs = expected.candidates[c];
            EXPECT_EQ(ours.id, theirs.id);
            EXPECT_EQ(ours.cost, theirs.cost);
            EXPECT_EQ(ours.total_utility, theirs.total_utility);
            // Supporters missing from `voters` may take their slots in
            // another order; the listed ones keep theirs.
            ASSERT_EQ(ours.end_pair - ours.first_pair, theirs.end_pair - theirs.first_pair);
            for (std::size_t i = 0; i < ours.end_pair - ours.first_pair; ++i) {
                const std::uint32_t voter = built.pair_voter[ours.first_pair + i];
                const std::uint32_t expected_voter = expected.pair_voter[theirs.first_pair + i];
                // Slots at or above listed_voters belong to strangers and may be numbered in
                // another order, so all of them map to ~0u and only listed voters' slots must
                // agree.
                EXPECT_EQ(voter < built.listed_voters ? voter : ~0u,
                          expected_voter < expected.listed_voters ? expected_voter : ~0u);
                // Utilities are compared position by position, so each project's pairs must keep
                // the same order in both builds.
                EXPECT_EQ(built.pair_utility[ours.first_pair + i],
                          expected.pair_utility[theirs.first_pair + i]);
            }
        }
        ASSERT_EQ(built.listings.size(), expected.listings.size());
        for (std::size_t l = 0; l < built.listings.size(); ++l) {
            // Listing costs equal the reference, which confirms the second pass's costs, one
            // higher, were not applied.
            EXPECT_EQ(built.listings[l].cost, expected.listings[l].cost);
            EXPECT_EQ(built.listings[l].candidate, expected.listings[l].candidate);
        }
    }
}
