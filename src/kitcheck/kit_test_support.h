#pragma once

// Kits laid out in the stand-ins for the checker's unit tests: a kit folder
// C:\kit with the flasher, a catalogue and a sound image for each section,
// seen alike by the updater's 260-byte reads and by the whole reads.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/standin.h"
#include "ident/catalog_standin.h"
#include "image/image_file_standin.h"
#include "image/rom_test_images.h"
#include "kitcheck/findings.h"
#include "kitcheck/kit_contents.h"
#include "kitcheck/kit_files_standin.h"

using Strings = std::vector<std::string>;

inline const std::string Kit = "C:\\kit";
inline const std::string T1 = "SAMPLE-012 ABCDE";
inline const std::string T2 = "SAMPLE-012 FGHIJ";
inline const std::string T3 = "SAMPLE-045 KLMNO";

/// A flasher report whose sign-on tail is T1.
inline const std::string SignOnReport = "Version : 01.23.45\r\nSign-On Message       : " + T1 + "\r\nDone.\r\n";

struct Section {
  std::string Name;
  Strings Lines;
};

/// Returns a list as the catalogue holds it: each string with its NUL. The
/// catalogue stand-in delivers it to the updater's 260-byte reads and to the
/// checker's whole reads as the platform does.
inline std::string Whole(const Strings& strings) {
  std::string list;
  for (const std::string& s : strings) list += s + '\0';
  return list;
}

/// Returns `count` distinct tails of 16 characters.
inline Strings Tails(int count) {
  Strings tails;
  for (int i = 0; i < count; ++i) tails.push_back("SAMPLE-012 T" + std::to_string(1000 + i));
  return tails;
}

/// Lays out in C:\kit the flasher, a catalogue of `sections` and a sound
/// image for each section, after putting every stand-in back.
inline void LayKit(const std::vector<Section>& sections) {
  ResetStandIns();
  Strings names;
  for (const Section& section : sections) {
    names.push_back(section.Name);
    Catalog().Sections[section.Name] = Whole(section.Lines);
    KitFiles().Files.insert(Kit + "\\" + section.Name + ".rom");
    ImageFiles().Contents[Kit + "\\" + section.Name + ".rom"] = MakeImage();
  }
  Catalog().Names = Whole(names);
  KitFiles().Files.insert({Kit + "\\nvflash.exe", Kit + "\\setup.ini"});
}

/// Returns the problems the check of C:\kit finds.
inline Strings Problems() {
  KitFindings findings;
  CheckKit(Kit, findings);
  return ProblemMessages(findings);
}

/// A kit and the problems its check finds, exactly and in order.
struct KitCase {
  const char* name;
  std::vector<Section> sections;
  std::function<void()> change;  ///< after LayKit, may be empty
  Strings problems;
};

/// Lays out each kit of `cases` and expects its problems.
inline void ExpectProblems(std::span<const KitCase> cases) {
  for (const KitCase& c : cases) {
    SCOPED_TRACE(c.name);
    LayKit(c.sections);
    if (c.change) c.change();
    EXPECT_EQ(Problems(), c.problems);
  }
}
