#include "kitcheck/kit_contents.h"

#include <gtest/gtest.h>

#include <string>

#include "ident/catalog.h"
#include "kitcheck/kit_test_support.h"

namespace {

TEST(CheckKit, TableOfKits) {
  // Messages are listed in the order CheckKit finds them: flasher, catalogue, then section by
  // section, the image before its lines. The lines of 15 and 17 characters lie just either side of
  // the 16 required.
  const KitCase cases[] = {
      {"a clean kit", {{"CARD_A", {T1, T2}}, {"CARD_B", {T3}}}, nullptr, {}},
      {"no flasher, no catalogue", {{"CARD_A", {T1}}},
       [] { KitFiles().Files = {}; },
       {"nvflash.exe is missing: the updater can neither read the card's BIOS nor write an image",
        "setup.ini is missing: no card can be matched"}},
      {"a catalogue without sections", {}, nullptr,
       {"setup.ini lists no sections: no card can be matched"}},
      {"section names too many to read whole", {{"CARD_A", {T1}}},
       [] { Catalog().Names = std::string(WholeListLimit - 2, 'N'); },
       {"setup.ini has too many sections to be read whole"}},
      {"a missing image, lines of other lengths, a section without lines",
       {{"CARD_A", {T1, "SAMPLE-012 ABCD", T2 + " "}}, {"EMPTY", {}}},
       [] { KitFiles().Files.erase(Kit + "\\CARD_A.rom"); },
       {"section \"CARD_A\": its image \"CARD_A.rom\" is missing",
        "section \"CARD_A\": line \"SAMPLE-012 ABCD\" has 15 characters, not 16: it never equals a sign-on tail",
        "section \"CARD_A\": line \"SAMPLE-012 FGHIJ \" has 17 characters, not 16: it never equals a sign-on tail",
        "section \"EMPTY\" has no lines: its image is never chosen"}},
  };
  ExpectProblems(cases);
}

}  // namespace
