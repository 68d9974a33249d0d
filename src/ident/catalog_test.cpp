#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/standin.h"
#include "ident/catalog.h"
#include "ident/catalog_standin.h"

namespace {

const std::string Path = "C:\\kit\\setup.ini";
const std::string Tail = "ABCDEFGHIJKLMNOP";

// A list as the catalogue holds it: each string with its NUL. Its size is
// what the tests call a list's bytes: the strings and their NULs, without
// the NUL that closes the list in a buffer.
std::string List(const std::vector<std::string>& strings) {
  std::string list;
  for (const std::string& s : strings) list += s + '\0';
  return list;
}

// `count` distinct strings of `width` characters, none of them the tail.
std::vector<std::string> Fillers(int count, std::size_t width) {
  std::vector<std::string> strings;
  for (int i = 0; i < count; ++i) strings.push_back(std::string(width - 2, '-') + std::to_string(10 + i));
  return strings;
}

std::vector<std::string> With(std::vector<std::string> strings, const std::string& last) {
  strings.push_back(last);
  return strings;
}

std::optional<std::string> Find(const std::string& names,
                                const std::map<std::string, std::string>& sections,
                                const std::string& tail) {
  ResetStandIns();
  Catalog().Names = names;
  Catalog().Sections = sections;
  return FindImage(Path, tail.c_str());
}

TEST(FindImage, TableOfCatalogues) {
  struct Case {
    const char* name;
    std::string names;
    std::map<std::string, std::string> sections;
    std::string tail;
    std::optional<std::string> image;
  };
  const std::string s123 = List({"S1", "S2", "S3"});
  const std::string name30 = "Board-with-a-thirty-char-name1";
  const Case cases[] = {
      {"no sections", List({}), {}, Tail, std::nullopt},
      {"in S1 and S3: the last wins", s123, {{"S1", List({Tail})}, {"S3", List({"x", Tail})}}, Tail, "S3"},
      {"only in S2", s123, {{"S1", List({"x"})}, {"S2", List({"y", Tail, "z"})}, {"S3", List({"z"})}}, Tail, "S2"},
      {"twice in S2", s123, {{"S2", List({Tail, Tail})}}, Tail, "S2"},
      {"tail with more after an equals sign", s123, {{"S1", List({Tail + "=1"})}}, Tail, std::nullopt},
      {"entry with an equals sign equal to the tail", s123, {{"S2", List({"ABCDEFG=IJKLMNOP"})}},
       "ABCDEFG=IJKLMNOP", "S2"},
      {"other letter case", s123, {{"S1", List({"abcdefghijklmnop"})}}, Tail, std::nullopt},
      {"blank before", s123, {{"S1", List({" " + Tail})}}, Tail, std::nullopt},
      {"blank after", s123, {{"S1", List({Tail + " "})}}, Tail, std::nullopt},
      {"empty tail matches nothing", s123, {{"S1", List({Tail})}, {"S2", List({"x"})}}, "", std::nullopt},
      {"S2 delivers nothing after a matching S1", List({"S1", "S2"}), {{"S1", List({Tail})}}, Tail, "S1"},
      {"15th line of 16 characters compared", s123, {{"S2", List(With(Fillers(14, 16), Tail))}}, Tail, "S2"},
      {"16th line lies past 260 bytes", s123, {{"S2", List(With(Fillers(15, 16), Tail))}}, Tail, std::nullopt},
      {"17th name of 15 lies past 260 bytes",
       List(With(Fillers(16, 15), "SeventeenthName")), {{"SeventeenthName", List({Tail})}}, Tail, std::nullopt},
      {"30-character name returned whole", List({"S1", name30}), {{name30, List({Tail})}}, Tail, name30},
      {"long name returned whole", List({std::string(200, 'n')}), {{std::string(200, 'n'), List({Tail})}},
       Tail, std::string(200, 'n')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Find(c.names, c.sections, c.tail), c.image);
  }
}

TEST(FindImage, FetchesEachListedSectionOnceInOrder) {
  Find(List({"S1", "S2", "S3"}), {{"S1", List({Tail})}}, Tail);
  EXPECT_EQ(StandInCalls(), (std::vector<std::string>{
                                "ReadSectionNamesInto(" + Path + ", 260)",
                                "ReadSectionEntriesInto(" + Path + ", S1, 260)",
                                "ReadSectionEntriesInto(" + Path + ", S2, 260)",
                                "ReadSectionEntriesInto(" + Path + ", S3, 260)",
                            }));
}

TEST(FindImage, NoSectionsNoFetches) {
  Find(List({}), {}, Tail);
  EXPECT_EQ(StandInCalls(), std::vector<std::string>{"ReadSectionNamesInto(" + Path + ", 260)"});
  EXPECT_EQ(FindImage(Path, nullptr), std::nullopt);
}

TEST(DropCutString, EndsTheListBeforeItsLastString) {
  // Filled as the platform fills a list that did not fit: the last string
  // cut to fit, then its NUL and the closing one.
  const std::string tailCut = List(With(Fillers(13, 16), std::string(20, 'Q')));
  const std::string cut = tailCut + Tail + '\0' + '\0';
  ASSERT_EQ(cut.size(), ListCapacity);
  struct Case {
    const char* name;
    std::string bytes;
    std::string after;
  };
  const Case cases[] = {
      {"a cut line that reads as the tail", cut, tailCut},
      {"one string", List({"GA"}), List({})},
      {"empty list", List({}), List({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileList list{};
    std::copy(c.bytes.begin(), c.bytes.end(), list.begin());
    DropCutString(list);
    ProfileList want{};
    std::copy(c.after.begin(), c.after.end(), want.begin());
    EXPECT_EQ(list, want);
  }
}

TEST(FindImage, ListsAtTheEdgeOfThe260Bytes) {
  // A list's bytes are its strings and their NULs; the NUL that closes it
  // is one more. The platform counts 258 for lists of 258 and 259 bytes,
  // which fit, and for longer ones, whose last string it cuts to end at
  // byte 257: only those are read a second time, into 520 bytes.
  // The names: 13 of 16 characters, one of `width`, and the matching
  // section last, its name cut to another's when the list does not fit.
  const auto names = [](std::size_t width, const std::string& last) {
    return List(With(With(Fillers(13, 16), std::string(width, 'N')), last));
  };
  // The lines: 13 of 16 characters, one of `width`, and the tail last, or
  // a longer line that the cut makes the tail.
  const auto lines = [](std::size_t width, const std::string& last) {
    return List(With(With(Fillers(13, 16), std::string(width, 'Q')), last));
  };
  struct Case {
    const char* name;
    std::string names, lines;
    std::size_t bytes;  // of the list at the edge
    bool found;
  };
  const Case cases[] = {
      {"names of 257 bytes", names(28, "CARD_A"), List({Tail}), 257, true},
      {"names of 258 bytes", names(29, "CARD_A"), List({Tail}), 258, true},
      {"names of 259 bytes: the 260 with the closing NUL", names(30, "CARD_A"), List({Tail}), 259, true},
      {"names of 260 bytes: the last cut to another's name", names(30, "CARD_AX"), List({Tail}), 260, false},
      {"lines of 257 bytes", List({"CARD_A"}), lines(18, Tail), 257, true},
      {"lines of 258 bytes", List({"CARD_A"}), lines(19, Tail), 258, true},
      {"lines of 259 bytes: the 260 with the closing NUL", List({"CARD_A"}), lines(20, Tail), 259, true},
      {"lines of 260 bytes: the last cut to the tail", List({"CARD_A"}), lines(20, Tail + "X"), 260, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool namesAtEdge = c.names.size() > c.lines.size();
    ASSERT_EQ((namesAtEdge ? c.names : c.lines).size(), c.bytes);
    EXPECT_EQ(Find(c.names, {{"CARD_A", c.lines}}, Tail), c.found ? std::optional<std::string>("CARD_A") : std::nullopt);
    const std::string reread = namesAtEdge ? "ReadSectionNamesInto(" + Path + ", 520)"
                                           : "ReadSectionEntriesInto(" + Path + ", CARD_A, 520)";
    EXPECT_EQ(std::count(StandInCalls().begin(), StandInCalls().end(), reread), c.bytes >= AmbiguousCount ? 1 : 0);
  }
}

TEST(SettleFullList, KeepsOnlyAListTheSecondReadShowsWholeAndTheSame) {
  // 13 lines of 16 characters, one of 20 and the tail: 259 bytes, 260 with
  // the closing NUL, as the first read delivered them.
  const std::string exact = List(With(With(Fillers(13, 16), std::string(20, 'Q')), Tail));
  ASSERT_EQ(exact.size(), ListCapacity - 1);
  const std::string withoutTail = List(With(Fillers(13, 16), std::string(20, 'Q')));
  std::string edited = exact;
  edited[exact.size() - 2] = 'Z';  // the tail's last character
  struct Case {
    const char* name;
    std::string scratch;  // what the second read delivered
    std::size_t recount;
    std::string after;
  };
  const Case cases[] = {
      {"the same bytes, which fit with the closing NUL: whole", exact, exact.size(), exact},
      {"the last string gone between the reads", withoutTail, withoutTail.size(), withoutTail},
      {"a string changed between the reads", edited, exact.size(), withoutTail},
      {"one byte more: the tail was cut from a longer line", exact + "X", exact.size() + 1, withoutTail},
      {"the scratch buffer cut as well", exact + std::string(300, 'X'), RecountCapacity - 2, withoutTail},
      {"nothing: the catalogue is gone", "", 0, withoutTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileList list{};
    std::copy(exact.begin(), exact.end(), list.begin());
    std::array<char, RecountCapacity> scratch{};
    std::copy_n(c.scratch.begin(), std::min(c.scratch.size(), scratch.size()), scratch.begin());
    SettleFullList(list, scratch, c.recount);
    ProfileList want{};
    std::copy(c.after.begin(), c.after.end(), want.begin());
    EXPECT_EQ(list, want);
  }
}

TEST(FindImage, NameCutByTheBufferIsNeverFetched) {
  // 17 names of 15 characters: the 16th ends at byte 256, the 17th does not
  // fit. The second read shows a longer list, and the 17th is neither
  // fetched whole nor under a cut name.
  Find(List(With(Fillers(16, 15), "SeventeenthName")), {}, Tail);
  EXPECT_EQ(StandInCalls().size(), 2u + 16u);
  EXPECT_EQ(StandInCalls()[1], "ReadSectionNamesInto(" + Path + ", 520)");
  EXPECT_EQ(StandInCalls().back(), "ReadSectionEntriesInto(" + Path + ", -------------25, 260)");
}

TEST(ReadWholeLists, GrowTheBufferUntilTheCountShowsTheListWhole) {
  struct Case {
    const char* name;
    std::size_t bytes;     // the list's strings and NULs
    std::size_t lastRead;  // the size of the last buffer read into
    bool whole;
  };
  const Case cases[] = {
      {"no list", 0, 4096, true},
      {"a list that fits the first buffer", 4093, 4096, true},
      // Counted as 4094, as a list cut to fit in 4096 bytes is.
      {"a list of the first buffer less two", 4094, 8192, true},
      {"a list of the first buffer less one", 4095, 8192, true},
      {"the longest list read whole", WholeListLimit - 3, WholeListLimit, true},
      {"a list too long to be read whole", WholeListLimit - 2, WholeListLimit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string list = c.bytes == 0 ? "" : List({std::string(c.bytes - 1, 'N')});
    for (const bool names : {true, false}) {
      // The lines take the same path: the limit is tried on the names alone.
      if (!names && c.bytes > 4 * 4096) continue;
      ResetStandIns();
      Catalog().Names = list;
      Catalog().Sections["CARD_A"] = list;
      std::string read = "left over";
      EXPECT_EQ(names ? ReadWholeSectionNames(Path, read) : ReadWholeSectionEntries(Path, "CARD_A", read), c.whole);
      EXPECT_TRUE(read == (c.whole ? list : "")) << read.size() << " bytes";
      std::vector<std::string> calls;
      for (std::size_t size = 4096; size <= c.lastRead; size *= 2) {
        calls.push_back((names ? "ReadSectionNamesInto(" + Path : "ReadSectionEntriesInto(" + Path + ", CARD_A") +
                        ", " + std::to_string(size) + ")");
      }
      EXPECT_EQ(StandInCalls(), calls);
    }
  }
}

}  // namespace
