#include <gtest/gtest.h>

#include <algorithm>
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

// The strings, each with its NUL, then the closing NUL.
std::string List(const std::vector<std::string>& strings) {
  std::string list;
  for (const std::string& s : strings) list += s + '\0';
  return list + '\0';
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
                                "ReadSectionNames(" + Path + ")",
                                "ReadSectionEntries(" + Path + ", S1)",
                                "ReadSectionEntries(" + Path + ", S2)",
                                "ReadSectionEntries(" + Path + ", S3)",
                            }));
}

TEST(FindImage, NoSectionsNoFetches) {
  Find(List({}), {}, Tail);
  EXPECT_EQ(StandInCalls(), std::vector<std::string>{"ReadSectionNames(" + Path + ")"});
  EXPECT_EQ(FindImage(Path, nullptr), std::nullopt);
}

TEST(DropCutString, EndsTheListBeforeItsLastString) {
  // Filled as the platform fills a list that did not fit: the last string
  // cut to fit, then its NUL and the closing one.
  const std::string tailCut = List(With(Fillers(13, 16), std::string(20, 'Q')));
  std::string cut = tailCut.substr(0, tailCut.size() - 1) + Tail + '\0' + '\0';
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

TEST(SettleFullList, KeepsAListThatFitsExactlyAndDropsACutOne) {
  // 13 lines of 16 characters, one of 19 and the tail: 258 characters with
  // their NULs, the count of a cut list too.
  const std::string exact = List(With(With(Fillers(13, 16), std::string(19, 'Q')), Tail));
  ASSERT_EQ(exact.size(), AmbiguousCount + 1);
  const std::string withoutTail = List(With(Fillers(13, 16), std::string(19, 'Q')));
  struct Case {
    const char* name;
    std::size_t recount;
    bool cut;
    std::string after;
  };
  const Case cases[] = {
      {"the same count again: whole", AmbiguousCount, false, exact},
      {"one more: the tail was cut from a longer line", AmbiguousCount + 1, true, withoutTail},
      {"the scratch buffer cut as well", RecountCapacity - 2, true, withoutTail},
      {"fewer: the catalogue changed between the reads", 17, true, withoutTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileList list{};
    std::copy(exact.begin(), exact.end(), list.begin());
    EXPECT_EQ(SettleFullList(list, c.recount), c.cut);
    ProfileList want{};
    std::copy(c.after.begin(), c.after.end(), want.begin());
    EXPECT_EQ(list, want);
  }
}

TEST(FindImage, NameCutByTheBufferIsNeverFetched) {
  // 17 names of 15 characters: the 16th ends at byte 256, the 17th does not
  // fit and is neither fetched whole nor under a cut name.
  Find(List(With(Fillers(16, 15), "SeventeenthName")), {}, Tail);
  EXPECT_EQ(StandInCalls().size(), 1u + 16u);
  EXPECT_EQ(StandInCalls().back(), "ReadSectionEntries(" + Path + ", -------------25)");
}

}  // namespace
