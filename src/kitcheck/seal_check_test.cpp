#include "kitcheck/seal_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/code_page.h"
#include "kitcheck/kit_test_support.h"
#include "kitcheck/kitcheck.h"
#include "seal/manifest.h"
#include "seal/seal_standin.h"
#include "seal/seal_test_keys.h"

namespace {

using Json = nlohmann::json;

const std::string KeyPem(P256Pem);
const PublicKeyValue Key = ParsePublicKeyPem(KeyPem).Value;

const std::string ListPath = Kit + "\\kit.sha256";
const std::string SignaturePath = Kit + "\\kit.sha256.sig";

// Lays out C:\kit as LayKit does, with the flasher's and the catalogue's
// bytes where a hash reads them.
void LaySealableKit(const std::vector<Section>& sections) {
  LayKit(sections);
  ImageFiles().Contents[Kit + "\\nvflash.exe"] = "the flasher's bytes";
  ImageFiles().Contents[Kit + "\\setup.ini"] = "the catalogue's bytes";
  SealFiles().HandlesAreStrings = true;
}

// Returns the list of `names` in C:\kit as sha256sum writes it in binary mode.
std::string ListOf(const Strings& names) {
  std::string list;
  for (const std::string& name : names) {
    const std::string& bytes = ImageFiles().Contents.at(JoinPath(ActiveCodePage(), Kit, name));
    list += ManifestLineFor(TestSha256(bytes), name);
  }
  return list;
}

// Puts the file `name` holding `bytes` into C:\kit.
void AddKitFile(const std::string& name, const std::string& bytes) {
  KitFiles().Files.insert(Kit + "\\" + name);
  ImageFiles().Contents[Kit + "\\" + name] = bytes;
}

// Seals C:\kit with `list`, signed with Key.
void Seal(const std::string& list) {
  SealFiles().SmallFiles[ListPath] = list;
  SealFiles().SmallFiles[SignaturePath] = DerSignature(StandInSign(Key, list));
}

// The sound kit the cases change: two images, sealed and signed.
void LaySealedKit() {
  LaySealableKit({{"CARD_A", {T1}}, {"CARD_B", {T2}}});
  Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom"}));
}

// Runs the checker on C:\kit with `arguments` and --json. Returns the
// document, parsed.
Json CheckAsJson(Strings arguments, int& exitCode) {
  arguments.push_back("--json");
  std::string out;
  exitCode = RunKitCheck(arguments, "1.2.3", out);
  return Json::parse(out);
}

// Returns the lines `arguments` print after `prefix`, without it.
Strings LinesAfter(const Strings& arguments, const std::string& prefix) {
  std::string out;
  RunKitCheck(arguments, "1.2.3", out);
  Strings lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    if (out.compare(at, prefix.size(), prefix) == 0) {
      lines.push_back(out.substr(at + prefix.size(), end - at - prefix.size()));
    }
    at = end + 1;
  }
  return lines;
}

using Found = std::tuple<std::string, std::string, std::string>;  // code, section, file

// Returns each problem of `document` as its code, section and file ("" for null).
std::vector<Found> ProblemsOf(const Json& document) {
  std::vector<Found> found;
  const auto text = [](const Json& value) {
    return value.is_null() ? std::string() : value.at("text").get<std::string>();
  };
  for (const Json& problem : document.at("problems")) {
    found.emplace_back(problem.at("code"), text(problem.at("section")), text(problem.at("file")));
  }
  return found;
}

TEST(CheckSeal, EachFaultOfASealIsAProblemOfItsOwn) {
  const auto flipBit = [] { SealFiles().SmallFiles[SignaturePath][20] ^= 0x01; };
  // What the document's seal tells besides its problems.
  struct Seen {
    bool found = true, read = true;
    int files = 4;
  };
  const Seen none{false, false, 0}, unread{true, false, 0};
  struct Case {
    const char* name;
    std::function<void()> change;  // after LaySealedKit
    bool key;
    std::vector<Found> problems;
    const char* signature = "good";
    Seen seen = {};
  };
  const Case cases[] = {
      {"sound, with the key", nullptr, true, {}},
      {"sound, without it", nullptr, false, {}, "not-checked"},
      // sha256sum's text mode, capitals and CR LF are read too.
      {"another form of sha256sum's", [] {
         std::string list;
         for (const char* name : {"nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom"}) {
           std::string hex = DigestHex(TestSha256(ImageFiles().Contents.at(Kit + "\\" + name)));
           for (char& digit : hex) digit = static_cast<char>(std::toupper(digit));
           list += hex + "  " + name + "\r\n";
         }
         Seal(list);
       }, true, {}},
      {"not sealed, without the key", [] { SealFiles().SmallFiles.clear(); }, false, {}, "not-checked", none},
      {"not sealed, with the key", [] { SealFiles().SmallFiles.clear(); }, true,
       {{"seal-missing", "", "kit.sha256"}}, "not-checked", none},
      {"a list too long", [] { SealFiles().SmallFileFaults[ListPath] = SmallFileRead::TooLarge; }, true,
       {{"seal-list-unreadable", "", "kit.sha256"}}, "not-checked", unread},
      {"a list that can't be read", [] { SealFiles().SmallFileFaults[ListPath] = SmallFileRead::Failed; }, true,
       {{"seal-list-unreadable", "", "kit.sha256"}}, "not-checked", unread},
      // Signed as it is: only the lines are at fault.
      {"lines that can't be read", [] {
         Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom"}) + "not a line\n" +
              ListOf({"CARD_B.rom", "CARD_B.rom"}));
       }, true, {{"seal-line-unreadable", "", "kit.sha256"}, {"seal-line-unreadable", "", "kit.sha256"}}},
      {"a listed file missing", [] {
         ImageFiles().Contents[Kit + "\\OLD.rom"] = "an image of old";
         Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom", "OLD.rom"}));
         ImageFiles().Contents.erase(Kit + "\\OLD.rom");
       }, true, {{"seal-file-missing", "", "OLD.rom"}}, "good", {true, true, 5}},
      // There, but it can't be opened: told as such, never as missing.
      {"a listed file that can't be read", [] {
         ImageFiles().Contents[Kit + "\\README.txt"] = "notes";
         Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom", "README.txt"}));
         ImageFiles().Contents.erase(Kit + "\\README.txt");
         KitFiles().Files.insert(Kit + "\\README.txt");
       }, true, {{"seal-file-unreadable", "", "README.txt"}}, "good", {true, true, 5}},
      {"hashes that fail", [] { SealFiles().HashFails = true; }, false,
       {{"seal-file-unreadable", "", "nvflash.exe"}, {"seal-file-unreadable", "", "setup.ini"},
        {"seal-file-unreadable", "CARD_A", "CARD_A.rom"}, {"seal-file-unreadable", "CARD_B", "CARD_B.rom"}},
       "not-checked"},
      // Sound still, and changed: only the seal tells.
      {"an image changed", [] { ImageFiles().Contents[Kit + "\\CARD_A.rom"] += std::string(512, '\0'); }, true,
       {{"seal-file-changed", "CARD_A", "CARD_A.rom"}}},
      {"the flasher changed", [] { ImageFiles().Contents[Kit + "\\nvflash.exe"] += "!"; }, true,
       {{"seal-file-changed", "", "nvflash.exe"}}},
      {"files left out", [] { Seal(ListOf({"CARD_A.rom"})); }, true,
       {{"seal-file-unlisted", "", "nvflash.exe"}, {"seal-file-unlisted", "", "setup.ini"},
        {"seal-file-unlisted", "CARD_B", "CARD_B.rom"}}, "good", {true, true, 1}},
      // A damaged image is a file the updater may be given all the same.
      {"a damaged image left out", [] {
         Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom"}));
         ImageFiles().Contents[Kit + "\\CARD_B.rom"][0x40] ^= 0x01;
       }, true, {{"image-damaged", "CARD_B", "CARD_B.rom"}, {"seal-file-unlisted", "CARD_B", "CARD_B.rom"}}, "good",
       {true, true, 3}},
      // The kit's own problem says it; an image that isn't there is used by nobody.
      {"an unlisted image missing", [] {
         Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom"}));
         KitFiles().Files.erase(Kit + "\\CARD_B.rom");
       }, true, {{"image-missing", "CARD_B", "CARD_B.rom"}}, "good", {true, true, 3}},
      {"no signature", [] { SealFiles().SmallFiles.erase(SignaturePath); }, true,
       {{"seal-signature-missing", "", "kit.sha256.sig"}}, "missing"},
      {"no signature, without the key", [] { SealFiles().SmallFiles.erase(SignaturePath); }, false, {}, "not-checked"},
      {"a bit of the signature flipped", flipBit, true, {{"seal-signature-bad", "", "kit.sha256.sig"}}, "bad"},
      {"another key's signature", [] {
         PublicKeyValue other = Key;
         other[0] ^= 0x80;
         SealFiles().SmallFiles[SignaturePath] = DerSignature(StandInSign(other, SealFiles().SmallFiles[ListPath]));
       }, true, {{"seal-signature-bad", "", "kit.sha256.sig"}}, "bad"},
      {"the list changed after it was signed", [] { SealFiles().SmallFiles[ListPath] += "\n"; }, true,
       {{"seal-signature-bad", "", "kit.sha256.sig"}, {"seal-line-unreadable", "", "kit.sha256"}}, "bad"},
      {"a signature that is no DER", [] { SealFiles().SmallFiles[SignaturePath] = "signed"; }, true,
       {{"seal-signature-bad", "", "kit.sha256.sig"}}, "bad"},
      {"a signature too long", [] { SealFiles().SmallFileFaults[SignaturePath] = SmallFileRead::TooLarge; }, true,
       {{"seal-signature-bad", "", "kit.sha256.sig"}}, "bad"},
      {"a signature that can't be read", [] { SealFiles().SmallFileFaults[SignaturePath] = SmallFileRead::Failed; },
       true, {{"seal-signature-bad", "", "kit.sha256.sig"}}, "bad"},
      // Every file of the kit folder is listed, not only those the updater
      // uses, but the seal's own two, the flasher's report and the updater.
      {"a companion listed", [] {
         AddKitFile("helper.dll", "a companion of the flasher");
         Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom", "helper.dll"}));
         KitFiles().Files.insert({ListPath, SignaturePath, Kit + "\\1.log", Kit + "\\vbios-update.exe"});
       }, true, {}, "good", {true, true, 5}},
      {"a file planted", [] { AddKitFile("helper.dll", "planted"); }, true, {{"seal-file-unlisted", "", "helper.dll"}}},
      // The files left out first, then each entry no list can hold.
      {"entries no list can hold", [] {
         KitFiles().Folders.insert(Kit + "\\data");
         AddKitFile("kit?.dll", "named with a character the code page lacks");
         KitFiles().NotAnsi.insert(Kit + "\\kit?.dll");
         AddKitFile("zz.dll", "planted");
         AddKitFile("notes.", "a name Windows would drop the dot of");
       }, false, {{"seal-file-unlisted", "", "zz.dll"}, {"seal-subfolder", "", "data"},
                  {"seal-name-not-ansi", "", "kit?.dll"}, {"seal-name-unlistable", "", "notes."}}, "not-checked"},
      {"a kit folder that can't be listed", [] { KitFiles().ListingFails = true; }, true,
       {{"seal-folder-unreadable", "", ""}}},
      {"an empty list, signed", [] { Seal(""); }, true, {
       {"seal-file-unlisted", "", "nvflash.exe"}, {"seal-file-unlisted", "", "setup.ini"},
       {"seal-file-unlisted", "CARD_A", "CARD_A.rom"}, {"seal-file-unlisted", "CARD_B", "CARD_B.rom"}}, "good",
       {true, true, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaySealedKit();
    if (c.change) c.change();
    SealFiles().SmallFiles[Kit + "\\pub.pem"] = KeyPem;
    const Strings arguments = c.key ? Strings{Kit, "--key", "C:\\kit\\pub.pem"} : Strings{Kit};
    int exitCode = 0;
    const Json document = CheckAsJson(arguments, exitCode);
    EXPECT_EQ(exitCode, c.problems.empty() ? KitClean : KitHasProblems);
    EXPECT_EQ(ProblemsOf(document), c.problems) << document.at("problems").dump(1);
    // The whole seal as the document tells it, not its signature alone.
    const Json& seal = document.at("seal");
    EXPECT_EQ(Json({{"found", seal.at("found")}, {"read", seal.at("read")}, {"files", seal.at("files")},
                    {"signature", seal.at("signature")}}),
              Json({{"found", c.seen.found}, {"read", c.seen.read}, {"files", c.seen.files},
                    {"signature", c.signature}}));
    // The same sentences as the lines print, in the same order.
    Strings messages;
    for (const Json& problem : document.at("problems")) messages.push_back(problem.at("message"));
    EXPECT_EQ(LinesAfter(arguments, "Problem: "), messages);
  }
}

TEST(CheckSeal, TellsTheSealAndEachFaultInWords) {
  LaySealedKit();
  SealFiles().SmallFiles[Kit + "\\pub.pem"] = KeyPem;
  std::string out;
  EXPECT_EQ(RunKitCheck({Kit, "--key", "C:\\kit\\pub.pem"}, "1.2.3", out), KitClean);
  EXPECT_EQ(out,
            "vbios-kit-check 1.2.3\n"
            "Kit folder: C:\\kit\n"
            "setup.ini: 2 sections, 2 lines\n"
            "CARD_A.rom: 1 image, 2 KiB\n"
            "CARD_B.rom: 1 image, 2 KiB\n"
            "Seal: kit.sha256 lists 4 files, signed with the key\n"
            "Result: no problems found\n");

  ImageFiles().Contents[Kit + "\\CARD_B.rom"] += "!";
  Seal(SealFiles().SmallFiles[ListPath] + "0123 *CARD_C.rom\n");
  SealFiles().SmallFiles[SignaturePath][10] ^= 0x01;
  EXPECT_EQ(LinesAfter({Kit, "--key", "C:\\kit\\pub.pem"}, "Problem: "),
            Strings({"kit.sha256.sig is not the key's signature over kit.sha256: the list was changed after it was "
                     "signed, or signed with another key",
                     "\"CARD_B.rom\" is not the file kit.sha256 lists (line 4): it was changed, or replaced, after the "
                     "kit was sealed",
                     "kit.sha256: line 5 can't be read: it is not 64 hexadecimal digits, a blank, a blank or \"*\", "
                     "and a file name"}));
  EXPECT_EQ(LinesAfter({Kit}, "Seal: "), Strings({"kit.sha256 lists 4 files, signature not checked (no --key)"}));

  Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom"}));
  AddKitFile("helper.dll", "planted");
  EXPECT_EQ(LinesAfter({Kit}, "Problem: "),
            Strings({"kit.sha256 does not list \"CARD_B.rom\": the updater uses it, and refuses a kit whose seal "
                     "leaves out a file it uses",
                     "kit.sha256 does not list \"helper.dll\": the updater never stages a file the list leaves out, "
                     "and one in a sealed kit may have been put there after it was sealed"}));
  // A signature there that can't be read is never taken for another key's.
  SealFiles().SmallFileFaults[SignaturePath] = SmallFileRead::Failed;
  EXPECT_EQ(LinesAfter({Kit, "--key", "C:\\kit\\pub.pem"}, "Problem: ")[0], "kit.sha256.sig can't be read");
  SealFiles().SmallFiles.clear();
  EXPECT_EQ(LinesAfter({Kit}, "Seal: "), Strings({"none (no kit.sha256)"}));
}

// Each listed file is opened sharing it with readers and writers, so the
// check disturbs no one, hashed through that very handle, and closed.
TEST(CheckSeal, HashesEachListedFileThroughAHandleItCloses) {
  LaySealedKit();
  KitFindings findings;
  CheckKit(Kit, findings);
  StandInCalls().clear();
  CheckSeal(Kit, std::nullopt, findings);
  Strings expected = {"ReadSmallFile(C:\\kit\\kit.sha256)"};
  for (const char* name : {"nvflash.exe", "setup.ini", "CARD_A.rom", "CARD_B.rom"}) {
    expected.push_back("OpenKitFile(C:\\kit\\" + std::string(name) + ", readers and writers)");
    expected.push_back("HashOpenFile(open)");
    expected.push_back("CloseImageFile(open)");
  }
  // Then the folder, for the files the list leaves out.
  expected.push_back("ListKitFolder(C:\\kit)");
  EXPECT_EQ(StandInCalls(), expected);
  EXPECT_TRUE(findings.Problems.empty());
}

TEST(KeyOption, AKeyThatCantBeTakenChecksNothing) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::string code, reason;
    std::set<std::size_t> notAnsi = {};
  };
  const std::string key = "the key \"C:\\\\keys\\\\pub.pem\" ";
  const Case cases[] = {
      {"missing", [] { SealFiles().SmallFiles.clear(); }, "key-unreadable", key + "is not there"},
      {"unreadable", [] { SealFiles().SmallFileFaults["C:\\keys\\pub.pem"] = SmallFileRead::Failed; },
       "key-unreadable", key + "can't be read"},
      {"too long", [] { SealFiles().SmallFileFaults["C:\\keys\\pub.pem"] = SmallFileRead::TooLarge; },
       "key-unreadable", key + "is longer than any public key file"},
      {"an RSA key", [] { SealFiles().SmallFiles["C:\\keys\\pub.pem"] = std::string(RsaPem); }, "key-not-p256",
       key + "is no EC key (an RSA key, say): it is no P-256 public key in PEM"},
      {"a P-384 key", [] { SealFiles().SmallFiles["C:\\keys\\pub.pem"] = std::string(P384Pem); }, "key-not-p256",
       key + "is an EC key on another curve than P-256: it is no P-256 public key in PEM"},
      // The private key given by mistake: never read as a key.
      {"no public key", [] { SealFiles().SmallFiles["C:\\keys\\pub.pem"] = "-----BEGIN EC PRIVATE KEY-----\n"; },
       "key-not-p256",
       key + "holds no \"-----BEGIN PUBLIC KEY-----\" ... \"-----END PUBLIC KEY-----\": it is no P-256 public key "
             "in PEM"},
      {"named with no exact spelling", nullptr, "key-not-ansi",
       key + "has a character in its path that the ANSI code page lacks: another file would be read in its place, "
             "or none",
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool json : {false, true}) {
      LaySealedKit();
      SealFiles().SmallFiles["C:\\keys\\pub.pem"] = KeyPem;
      if (c.change) c.change();
      Strings arguments = {Kit, "--key", "C:\\keys\\pub.pem"};
      if (json) arguments.push_back("--json");
      std::string out;
      EXPECT_EQ(RunKitCheck(arguments, "1.2.3", out, c.notAnsi), KitNotChecked);
      // Not a file of the kit is looked at.
      EXPECT_EQ(std::count_if(StandInCalls().begin(), StandInCalls().end(),
                              [](const std::string& call) { return call.find("C:\\kit") != std::string::npos; }),
                0);
      if (!json) {
        EXPECT_EQ(out, "vbios-kit-check 1.2.3\nCannot check: " + c.reason + "\n");
        continue;
      }
      const Json document = Json::parse(out);
      EXPECT_EQ(document.at("not_checked"), Json({{"code", c.code}, {"reason", c.reason}}));
      EXPECT_TRUE(document.at("kit_folder").is_null());
    }
  }
}

TEST(SealOption, WritesTheListOfEveryFileOfTheKitFolderOnce) {
  // CARD_B's image sound and distinct from CARD_A's.
  LaySealableKit({{"CARD_B", {T2}}, {"CARD_A", {T1}}});
  ImageFiles().Contents[Kit + "\\CARD_A.rom"] = MakeImage({.Units = 8});
  // The flasher's companions after the images, in byte order; the report
  // and the updater never.
  AddKitFile("readme.txt", "notes");
  AddKitFile("Helper.dll", "a companion of the flasher");
  AddKitFile("1.log", "a report of an earlier run");
  AddKitFile("vbios-update.exe", "the updater");
  std::string out;
  EXPECT_EQ(RunKitCheck({Kit, "--seal"}, "1.2.3", out), KitClean);
  const std::string expected =
      ListOf({"nvflash.exe", "setup.ini", "CARD_B.rom", "CARD_A.rom", "Helper.dll", "readme.txt"});
  EXPECT_EQ(KitFiles().Written, (std::map<std::string, std::string>{{ListPath, expected}}));
  EXPECT_EQ(expected.substr(0, 66), DigestHex(TestSha256("the flasher's bytes")) + " *");
  EXPECT_NE(out.find("\nSeal: none (no kit.sha256)\n"
                     "Seal: kit.sha256 written, listing 6 files: sign it to make kit.sha256.sig\n"
                     "Result: no problems found\n"),
            std::string::npos)
      << out;

  // What it wrote, once signed, is a sound seal.
  Seal(expected);
  SealFiles().SmallFiles[Kit + "\\pub.pem"] = KeyPem;
  out.clear();
  EXPECT_EQ(RunKitCheck({Kit, "--key", "C:\\kit\\pub.pem"}, "1.2.3", out), KitClean) << out;
}

TEST(SealOption, WritesNothingOverAListNorForAKitWithProblems) {
  struct Case {
    const char* name;
    std::function<void()> change;  // after LaySealableKit
    int exitCode;
    std::string fact, sealing, cannot = "";
  };
  const std::string refused = "Seal: kit.sha256 not written: a kit with problems is not sealed";
  const Case cases[] = {
      {"a kit with a problem", [] { KitFiles().Files.erase(Kit + "\\nvflash.exe"); }, KitHasProblems, refused,
       "refused"},
      {"a list that no longer holds", [] {
         Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom"}));
         ImageFiles().Contents[Kit + "\\CARD_A.rom"] += "!";
       }, KitHasProblems, refused + ", and the list there is never replaced (remove it to seal the kit anew)",
       "refused"},
      // Its signature still signs it.
      {"a list that holds", [] { Seal(ListOf({"nvflash.exe", "setup.ini", "CARD_A.rom"})); }, KitClean,
       "Seal: kit.sha256 already holds: left as it is", "kept"},
      {"a file that can't be hashed", [] { SealFiles().HashFails = true; }, KitNotChecked,
       "Seal: none (no kit.sha256)", "failed",
       "Cannot seal: \"nvflash.exe\" can't be read to be hashed: kit.sha256 is not written"},
      {"a write that fails", [] { KitFiles().WritesFail = true; }, KitNotChecked, "Seal: none (no kit.sha256)",
       "failed", "Cannot seal: kit.sha256 can't be written in the kit folder (or one appeared meanwhile): nothing is "
                 "written"},
      // What the flasher could reach through it would go unsealed.
      {"a sub-folder", [] { KitFiles().Folders.insert(Kit + "\\data"); }, KitHasProblems, refused, "refused"},
      {"a kit folder that can't be listed", [] { KitFiles().ListingFails = true; }, KitHasProblems, refused,
       "refused"},
      // A list the updater would not read is no seal.
      {"a list longer than is read", [] {
         for (int i = 0; i < 250; ++i) AddKitFile(std::to_string(1000 + i) + std::string(200, 'd'), "data");
       }, KitNotChecked, "Seal: none (no kit.sha256)", "failed",
       "Cannot seal: kit.sha256 would be longer than 65536 bytes, which is not read: it is not written (the kit "
       "folder holds too many files)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool json : {false, true}) {
      LaySealableKit({{"CARD_A", {T1}}});
      if (c.change) c.change();
      Strings arguments = {Kit, "--seal"};
      if (json) arguments.push_back("--json");
      std::string out;
      EXPECT_EQ(RunKitCheck(arguments, "1.2.3", out), c.exitCode);
      EXPECT_TRUE(KitFiles().Written.empty());
      if (json) {
        const Json document = Json::parse(out);
        EXPECT_EQ(document.at("seal").at("sealing"), c.sealing);
        EXPECT_EQ(document.at("not_checked").is_null(), c.cannot.empty());
        EXPECT_EQ(document.value("/not_checked/code"_json_pointer, ""), c.cannot.empty() ? "" : "seal-unwritable");
        continue;
      }
      EXPECT_NE(out.find("\n" + c.fact + "\n"), std::string::npos) << out;
      if (!c.cannot.empty()) {
        EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), c.cannot + "\n");
      }
    }
  }

  // A signature of an earlier list signs the new one no more.
  LaySealableKit({{"CARD_A", {T1}}});
  KitFiles().Files.insert(SignaturePath);
  EXPECT_EQ(LinesAfter({Kit, "--seal"}, "Seal: kit.sha256 written"),
            Strings({", listing 3 files: sign it to make kit.sha256.sig anew (the one there signs an earlier list)"}));
}

// Adds files to C:\kit, laid out for one section, whose lines bring the list
// --seal writes to `size` bytes. Returns every file it lists.
Strings FillListTo(std::size_t size) {
  Strings names = {"nvflash.exe", "setup.ini", "CARD_A.rom"};
  const std::size_t rest = size - ListOf(names).size();
  // Lines of at most 64 digits, " *", a name of 255 bytes and LF.
  const std::size_t count = (rest + 321) / 322;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t line = rest / count + (i < rest % count ? 1 : 0);
    const std::string name = std::to_string(1000 + i) + std::string(line - 67 - 4, 'f');
    AddKitFile(name, "data");
    names.push_back(name);
  }
  return names;
}

TEST(SealOption, AListOfTheMostBytesReadIsWrittenAndCheckedOneByteMoreNeither) {
  for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
    SCOPED_TRACE(size);
    const bool taken = size == 65536;
    LaySealableKit({{"CARD_A", {T1}}});
    const std::string list = ListOf(FillListTo(size));
    ASSERT_EQ(list.size(), size);
    // --seal writes only a list that the updater and the checker read.
    std::string out;
    EXPECT_EQ(RunKitCheck({Kit, "--seal"}, "1.2.3", out), taken ? KitClean : KitNotChecked) << out;
    EXPECT_EQ(KitFiles().Written.count(ListPath), taken ? 1u : 0u);
    if (taken) {
      EXPECT_EQ(KitFiles().Written[ListPath].size(), size);
    }
    // The same size signed, as another tool may write it: read and checked
    // only up to the limit.
    Seal(list);
    SealFiles().SmallFiles[Kit + "\\pub.pem"] = KeyPem;
    int exitCode = 0;
    const Json document = CheckAsJson({Kit, "--key", "C:\\kit\\pub.pem"}, exitCode);
    EXPECT_EQ(exitCode, taken ? KitClean : KitHasProblems);
    EXPECT_EQ(document.at("seal").at("read"), taken);
    const std::vector<Found> unread = {{"seal-list-unreadable", "", "kit.sha256"}};
    EXPECT_EQ(ProblemsOf(document), taken ? std::vector<Found>() : unread);
  }
}

// A file another program has open for writing is checked against its line,
// disturbing nobody, but never sealed: it may be half written.
TEST(SealOption, NeverHashesAFileAnotherProgramIsWriting) {
  LaySealableKit({{"CARD_A", {T1}}});
  AddKitFile("helper.dll", "a companion of the flasher");
  KitFiles().OpenForWriting.insert(Kit + "\\helper.dll");
  std::string out;
  EXPECT_EQ(RunKitCheck({Kit, "--seal"}, "1.2.3", out), KitNotChecked);
  EXPECT_TRUE(KitFiles().Written.empty());
  EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1),
            "Cannot seal: \"helper.dll\" can't be read to be hashed: kit.sha256 is not written\n");
  Strings opens;
  for (const std::string& call : StandInCalls()) {
    if (call.starts_with("OpenKitFile(")) opens.push_back(call);
  }
  EXPECT_EQ(opens, Strings({"OpenKitFile(C:\\kit\\nvflash.exe, readers)", "OpenKitFile(C:\\kit\\setup.ini, readers)",
                            "OpenKitFile(C:\\kit\\CARD_A.rom, readers)", "OpenKitFile(C:\\kit\\helper.dll, readers)"}));

  // Sealed while nobody wrote it, it is checked while somebody does.
  KitFiles().OpenForWriting.clear();
  ASSERT_EQ(RunKitCheck({Kit, "--seal"}, "1.2.3", out), KitClean);
  Seal(KitFiles().Written.at(ListPath));
  KitFiles().OpenForWriting.insert(Kit + "\\helper.dll");
  SealFiles().SmallFiles[Kit + "\\pub.pem"] = KeyPem;
  out.clear();
  EXPECT_EQ(RunKitCheck({Kit, "--key", "C:\\kit\\pub.pem"}, "1.2.3", out), KitClean) << out;
}

}  // namespace
