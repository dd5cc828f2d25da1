#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ballot.hpp"
#include "equal_shares.hpp"
#include "expect_missing_key.hpp"

namespace {

using quorin::ApproverUtilityMap;
using quorin::CostMap;
using quorin::equal_shares_utils;
using quorin::ProjectId;
using quorin::TotalUtilityMap;
using quorin::VoterId;

using Outcome = std::vector<ProjectId>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t two_to_53 = std::int64_t{1} << 53;

Outcome winners_of(const Ballot& b) {
    return equal_shares_utils(b.voters, b.projects, b.cost, b.approvers, b.totals, b.budget);
}

struct RuleCase {
    std::string name;
    Ballot ballot;
    Outcome expected;
};

void expect_outcomes(const std::vector<RuleCase>& cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(winners_of(c.ballot), c.expected);
    }
}

TEST(FixedBudget, WorkedExamples) {
    expect_outcomes({
        // Park's walk stops at a share equal to voter1's budget; Bridge's
        // clamps voter2; Clinic ends unaffordable.
        {"stop test, clamped payment, unaffordable project",
         ballot_of({"voter1", "voter2", "voter3"},
                   {{"Park", 150, {{"voter1", 2}, {"voter2", 1}}, 3},
                    {"Bridge", 120, {{"voter2", 1}, {"voter3", 1}}, 2},
                    {"Clinic", 90, {{"voter3", 1}}, 1}},
                   300),
         {"Park", "Bridge"}},
        // Canal's count 3.64 is stored as 3, so in the second iteration
        // Arena's 3.33 stops the scan before Canal is looked at again.
        {"stored values are truncated",
         ballot_of({"voter1", "voter2", "voter3", "voter4", "voter5"},
                   {{"Arena", 90, {{"voter4", 2}, {"voter2", 1}, {"voter1", 1}}, 4},
                    {"Bench", 10, {{"voter1", 2}, {"voter3", 3}}, 5},
                    {"Canal", 80, {{"voter2", 4}, {"voter4", 1}, {"voter5", 1}}, 6}},
                   180),
         {"Bench", "Arena"}},
        // voter1's share of Park's price is 160 but it holds 100: it pays
        // 100 and keeps nothing, not a debt of 60 that would leave Quay
        // unaffordable.
        {"a payment never exceeds the payer's budget",
         ballot_of({"voter1", "voter2"},
                   {{"Park", 180, {{"voter1", 2}, {"voter2", 1}}, 3},
                    {"Quay", 20, {{"voter1", 1}, {"voter2", 1}}, 2}},
                   200),
         {"Park", "Quay"}},
        {"equal counts go to the tie-break",
         ballot_of({"voter1", "voter2"},
                   {{"Pool", 100, {{"voter1", 1}}, 1}, {"Quay", 80, {{"voter2", 1}}, 1}},
                   200),
         {"Quay", "Pool"}},
        {"money equal to the cost suffices",
         ballot_of({"voter1"}, {{"Pool", 100, {{"voter1", 1}}, 1}}, 100),
         {"Pool"}},
        // The stranger holds nothing, so voter1 pays all 50 of Pool and can
        // no longer afford Quay.
        {"a supporter missing from the voters",
         ballot_of({"voter1"},
                   {{"Pool", 50, {{"voter1", 1}, {"stranger", 1}}, 2},
                    {"Quay", 60, {{"voter1", 1}}, 1}},
                   100),
         {"Pool"}},
        {"a voter listed twice gets one share",
         ballot_of({"voter1", "voter1", "voter2"},
                   {{"Span", 250, {{"voter1", 1}, {"voter2", 1}}, 2}},
                   300),
         {}},
        {"no voters",
         ballot_of({}, {{"Pool", 1, {{"voter1", 1}}, 1}}, 100),
         {}},
        {"negative budget",
         ballot_of({"voter1", "voter2"}, {{"Pool", 10, {{"voter1", 1}, {"voter2", 1}}, 2}}, -300),
         {}},
        {"negative total utility never wins",
         ballot_of({"voter1"},
                   {{"Sink", 10, {{"voter1", 1}}, -1}, {"Pool", 50, {{"voter1", 1}}, 1}},
                   100),
         {"Pool"}},
        {"a project listed twice wins once",
         ballot_of({"voter1"}, {{"Pool", 100, {{"voter1", 1}}, 1}}, 300, {"Pool", "Pool"}),
         {"Pool"}},
    });
}

TEST(FixedBudget, ProjectsThatCannotRunNeedNoFurtherEntries) {
    const std::vector<VoterId> voters{"voter1"};
    const std::vector<ProjectId> projects{"Free", "Refund", "Odd", "Lonely", "Pool"};
    const CostMap cost{{"Free", 0.0}, {"Refund", -5.0}, {"Odd", nan}, {"Lonely", 5.0},
                       {"Pool", 10.0}};
    const ApproverUtilityMap approvers_utilities{{"Lonely", {}}, {"Pool", {{"voter1", 1}}}};
    const TotalUtilityMap total_utility{{"Pool", 1}};
    EXPECT_EQ(equal_shares_utils(voters, projects, cost, approvers_utilities, total_utility, 100),
              Outcome{"Pool"});
}

TEST(FixedBudget, MissingEntriesFailWithTheLookupError) {
    const CostMap cost{{"Pool", 10.0}, {"Quay", 10.0}};
    const ApproverUtilityMap approvers_utilities{{"Pool", {{"voter1", 1}}}};
    const TotalUtilityMap total_utility{};
    {
        SCOPED_TRACE("a listed project without a cost, though nobody could pay for it");
        expect_missing_key([&] {
            equal_shares_utils({}, {"Ghost"}, cost, approvers_utilities, total_utility, 100);
        });
    }
    {
        SCOPED_TRACE("a project of positive cost without supporters");
        expect_missing_key([&] {
            equal_shares_utils({"voter1"}, {"Quay"}, cost, approvers_utilities, total_utility, 100);
        });
    }
    {
        SCOPED_TRACE("a supported project without a total utility");
        expect_missing_key([&] {
            equal_shares_utils({"voter1"}, {"Pool"}, cost, approvers_utilities, total_utility, 100);
        });
    }
}

// Alpha and Beta both start at 10 and end the first iteration, which Wharf
// wins, with counts 3.2 and 3.75, both stored as 3. Their supporters keep
// their money, so in the second iteration whichever of the two is scanned
// first sets a best count above the other's stored 3 and wins unexamined
// competition.
TEST(FixedBudget, EqualStoredValuesAreScannedInOrderOfFirstListing) {
    const std::vector<VoterId> voters{"a1", "a2", "b1", "b2", "w1"};
    const std::vector<Proposal> proposals{
        {"Alpha", 160, {{"a1", 9}, {"a2", 1}}, 10},
        {"Beta", 150, {{"b1", 9}, {"b2", 1}}, 10},
        {"Wharf", 100, {{"w1", 5}}, 5},
    };
    expect_outcomes({
        {"Alpha listed first", ballot_of(voters, proposals, 550, {"Alpha", "Beta", "Wharf"}),
         {"Wharf", "Alpha", "Beta"}},
        {"Beta listed first", ballot_of(voters, proposals, 550, {"Beta", "Alpha", "Wharf"}),
         {"Wharf", "Beta", "Alpha"}},
        {"a repeated listing keeps its first place",
         ballot_of(voters, proposals, 550, {"Alpha", "Beta", "Wharf", "Alpha"}),
         {"Wharf", "Alpha", "Beta"}},
    });
}

// ghost is not a voter and has utility 0, so its quotient is 0/0. Walked
// first it would stop Pool's walk at once with count 4 and a price that
// leaves voter1 money for Quay; walked last (or not at all, as it never
// pays), Pool's count is 2 and voter1 pays everything it has.
TEST(FixedBudget, UndefinedQuotientsComeLastInThePaymentWalk) {
    const Ballot ballot = ballot_of({"voter1", "voter2"},
                                    {{"Pool", 100, {{"ghost", 0}, {"voter1", 1}, {"voter2", 3}}, 4},
                                     {"Quay", 25, {{"voter1", 1}}, 1}},
                                    100);
    EXPECT_EQ(winners_of(ballot), Outcome{"Pool"});
}

void expect_refused(const Ballot& ballot, const std::string& message) {
    try {
        winners_of(ballot);
        ADD_FAILURE() << "accepted; expected: " << message;
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// Totals from 2^51 on leave doubles too little room for fractions of a
// vote: refused, naming the project, rather than compared with rounded
// stored values.
TEST(FixedBudget, TotalsBeyondExactCountsAreRefused) {
    expect_refused(ballot_of({"voter1", "voter2"},
                             {{"Exact", 1, {{"voter1", two_to_53 + 4}}, two_to_53 + 4},
                              {"Yard", 0.5, {{"voter2", two_to_53 + 3}}, two_to_53 + 3}},
                             20),
                   "approvers_utilities['Exact'] gives a voter a utility too large for exact vote "
                   "counts (at most 2^51 - 1)");
    const std::int64_t half = std::int64_t{1} << 50;
    expect_refused(ballot_of({"voter1", "voter2"},
                             {{"Sum", 1, {{"voter1", half}, {"voter2", half}}, 2 * half}},
                             20),
                   "total_utility['Sum'] is 2251799813685248, too large for exact vote counts (at "
                   "most 2^51 - 1)");
    EXPECT_EQ(winners_of(ballot_of(
                  {"voter1", "voter2"},
                  {{"Sum", 1, {{"voter1", half}, {"voter2", half - 1}}, 2 * half - 1}}, 20)),
              Outcome{"Sum"});
}

// Each of these would let the rule spend more than the budget.
TEST(FixedBudget, InputThatWouldOverspendIsRefused) {
    expect_refused(
        ballot_of({"voter1", "voter2"}, {{"Pool", 60, {{"voter1", 1}, {"voter2", 1}}, 5}}, 100),
                   "total_utility['Pool'] is 5, not the sum of the utilities in its pairs");
    expect_refused(
        ballot_of({"voter1", "voter2"}, {{"Pool", 60, {{"voter1", 2}, {"voter2", -1}}, 1}}, 100),
                   "approvers_utilities['Pool'] gives a voter a negative utility");
    const std::int64_t wide = std::int64_t{1} << 32;
    expect_refused(
        ballot_of({"voter1", "voter2"},
                  {{"Wide", 60, {{"voter1", 1}, {"voter2", wide - 1}}, wide}}, 100),
                   "approvers_utilities['Wide'] spans utilities too widely for exact payments: its "
                   "total is 2^32 times its least utility or more");
    expect_refused(ballot_of({"voter1"}, {{"Dust", 5e-324, {{"voter1", 2}}, 2}}, 2),
                   "cost['Dust'] is too small against its total utility: its payments would "
                   "underflow");
}

// A negative total is never examined, and utility 0 never pays: such
// input is no error, and what it cannot buy stays unbought.
TEST(FixedBudget, WhatNobodyValuesIsNeverBought) {
    expect_outcomes({
        {"supporters of utility 0",
         ballot_of({"voter1", "voter2"},
                   {{"Nobody", 10, {{"voter1", 0}, {"voter2", 0}}, 0},
                    {"Pool", 30, {{"voter1", 1}}, 1}},
                   60),
         {"Pool"}},
        {"negative total, mismatched pairs",
         ballot_of({"voter1"},
                   {{"Minus", 10, {{"voter1", 5}}, -3}, {"Pool", 30, {{"voter1", 1}}, 1}}, 60),
         {"Pool"}},
        {"a zero utility beside positive ones",
         ballot_of({"voter1", "voter2"},
                   {{"Pool", 40, {{"voter1", 0}, {"voter2", 1}}, 1},
                    {"Quay", 20, {{"voter1", 1}}, 1}},
                   60),
         {"Quay"}},
    });
}

}  // namespace
