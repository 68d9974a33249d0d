/*
 * Runs the kit check over catalogues sized just inside and just past the 260-byte lists and
 * expects exact problem texts, then searches the recorded calls for the updater's own reads.
 */
#include "kitcheck/catalogue_reach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kitcheck/kit_test_support.h"

namespace {

TEST(CheckKit, WhatLiesPastTheUpdatersReachOrIsNeverChosen) {
  // One tail for each of the 17 sections, so no tail is shared and only the reach is at stake.
  const Strings many = Tails(17);
  std::vector<Section> seventeen;
  // Each name has 15 characters and takes 16 bytes with its NUL: sixteen fill 256, and the
  // seventeenth would need 272.
  for (int i = 0; i < 16; ++i) seventeen.push_back({"Board-number-" + std::to_string(10 + i), {many[i]}});
  seventeen.push_back({"SeventeenthName", {many[16]}});
  // The names, and the lines of section BIG, take 259 bytes with their
  // NULs, which fit the updater's 260 with the closing NUL; one character
  // more in the last name and in BIG's long line makes both 260.
  const auto edge = [](std::size_t more) {
    // 13 tails for BIG, 13 for the numbered sections and one for the last, so none stands in two
    // sections.
    const Strings tails = Tails(27);
    std::vector<Section> sections{{"BIG", {tails.begin(), tails.begin() + 13}}};
    // BIG's lines take 13 * 17 + 21 + 17 = 259 bytes when more is 0.
    sections[0].Lines.push_back(std::string(20 + more, 'Q'));
    // T1 stands last, so it is the line that drops out when the long one grows.
    sections[0].Lines.push_back(T1);
    for (int i = 0; i < 13; ++i) sections.push_back({"Board-number-" + std::to_string(100 + i), {tails[13 + i]}});
    // The names take 4 for BIG, 13 * 17 = 221 for the numbered ones and 34 for this one: 259 bytes
    // when more is 0.
    sections.push_back({std::string(33 + more, 'L'), {tails[26]}});
    return sections;
  };
  const KitCase cases[] = {
      {"a tail in three sections, another twice in one",
       {{"A", {T1}}, {"B", {T2, T1, T2}}, {"C", {T3, T1}}}, nullptr,
       {"tail \"SAMPLE-012 ABCDE\" stands in sections \"A\", \"B\", \"C\": only the last, \"C\", is ever chosen for it"}},
      {"names and lines of 259 bytes", edge(0), nullptr,
       {"section \"BIG\": line \"" + std::string(20, 'Q') +
        "\" has 20 characters, not 16: it never equals a sign-on tail"}},
      {"names and lines of 260 bytes", edge(1), nullptr,
       {"section names past the 260 bytes the updater reads: \"" + std::string(34, 'L') + "\"",
        "section \"BIG\": line \"" + std::string(21, 'Q') +
            "\" has 21 characters, not 16: it never equals a sign-on tail",
        "section \"BIG\": lines past the 260 bytes the updater reads: \"SAMPLE-012 ABCDE\""}},
      {"17 names of 15 characters", seventeen, nullptr,
       {"section names past the 260 bytes the updater reads: \"SeventeenthName\""}},
      {"a line of another length in two sections is no tail that stands in both",
       {{"A", {T1, "SAMPLE-012 ABCD"}}, {"B", {T2, "SAMPLE-012 ABCD"}}}, nullptr,
       {"section \"A\": line \"SAMPLE-012 ABCD\" has 15 characters, not 16: it never equals a sign-on tail",
        "section \"B\": line \"SAMPLE-012 ABCD\" has 15 characters, not 16: it never equals a sign-on tail"}},
      {"16 lines of 16 characters", {{"BIG", Tails(16)}}, nullptr,
       {"section \"BIG\": lines past the 260 bytes the updater reads: \"SAMPLE-012 T1015\""}},
  };
  ExpectProblems(cases);
}

TEST(CheckKit, ReadsTheCatalogueAsTheUpdaterDoesThenWhole) {
  LayKit({{"CARD_A", {T1}}, {"CARD_B", {T2}}});
  KitFindings findings;
  CheckKit(Kit, findings);
  EXPECT_EQ(findings.Facts,
            (Strings{"setup.ini: 2 sections, 2 lines", "CARD_A.rom: 1 image, 2 KiB", "CARD_B.rom: 1 image, 2 KiB"}));
  const std::string catalog = Kit + "\\setup.ini";
  // The updater's own reads, into 260 bytes, are all among the calls.
  const Strings& calls = StandInCalls();
  for (const std::string& call : {"ReadSectionNamesInto(" + catalog + ", 260)",
                                  "ReadSectionEntriesInto(" + catalog + ", CARD_A, 260)",
                                  "ReadSectionEntriesInto(" + catalog + ", CARD_B, 260)"}) {
    // Exactly one: 0 would mean the updater's read was not made, 2 that it was repeated.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 1) << call;
  }
}

}  // namespace
