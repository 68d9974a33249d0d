/*
 * Turns the findings of a check into one JSON document. Small helpers each make the value for one
 * part, and the two public writers put these together: both start from Heading, so the opening
 * members agree, and both end in Append, which adds the text to the caller's string. The ordered
 * JSON type keeps members in the order they are set, so the order of the statements is the order
 * in the output.
 */
#include "kitcheck/kit_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>

#include "common/code_page.h"
#include "kitcheck/kitcheck.h"

namespace {

using Json = nlohmann::ordered_json;

// A text of the kit as a text object: UTF-8, and its bytes in hex when the
// code page has no character for some of them.
Json Text(const std::string& bytes) {
  // Read only after the conversion has had its chance to clear it; the hex is added just when it
  // did.
  bool exact = true;
  Json text = {{"text", AnsiToUtf8(bytes, exact)}};
  if (!exact) {
    constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
      // Without the cast a byte such as 0x81 could be a negative char and index before the digits;
      // with it, 0x81 gives "81".
      hex += Digits[static_cast<unsigned char>(c) >> 4];
      hex += Digits[static_cast<unsigned char>(c) & 0xF];
    }
    text["hex"] = hex;
  }
  return text;
}

// A text object, or null for an empty text (none).
Json TextOrNull(const std::string& bytes) { return bytes.empty() ? Json(nullptr) : Text(bytes); }

Json Texts(const std::vector<std::string>& list) {
  // Starts as an array so that an empty list is written as [] and not as null.
  Json texts = Json::array();
  for (const std::string& bytes : list) texts.push_back(Text(bytes));
  return texts;
}

// The words are part of the format that readers match. With no default case, a compiler can warn
// of a new state that has no word here.
const char* StateName(ImageState state) {
  switch (state) {
    case ImageState::Missing: return "missing";
    case ImageState::Sound: return "sound";
    case ImageState::Broken: return "broken";
    case ImageState::NotNamed: break;
  }
  return "not-named";
}

Json Section(const KitSection& section) {
  Json image = {{"file", TextOrNull(section.ImageFile)}, {"state", StateName(section.Image)}};
  // The sizes are left out for other states, so a reader must look at "state" before it takes
  // them.
  if (section.Image == ImageState::Sound) {
    image["images"] = section.Images;
    image["bytes"] = section.ImageBytes;
    image["header_bytes"] = section.HeaderBytes;
  }
  // A braced list whose items are all pairs led by a string becomes an object; an item of another
  // shape would turn the whole into an array.
  return {{"name", Text(section.Name)}, {"lines", Texts(section.Lines)}, {"image", image}};
}

Json Problem(const KitProblem& problem) {
  // Code and message go in as plain strings, not as text objects, so both must be UTF-8 already.
  return {{"code", problem.Code},
          {"section", TextOrNull(problem.Section)},
          {"file", TextOrNull(problem.File)},
          {"message", problem.Message}};
}

Json Report(const KitReport& report) {
  Json image = nullptr;
  // The file is derived from the section's name: CARD_A leads to CARD_A.rom. Without an image the
  // member stays null.
  if (report.Image) image = {{"section", Text(*report.Image)}, {"file", Text(*report.Image + ".rom")}};
  return {{"path", Text(report.Path)}, {"tail", TextOrNull(report.Tail)}, {"image", image}};
}

const char* SignatureName(SignatureState state) {
  switch (state) {
    case SignatureState::Good: return "good";
    case SignatureState::Missing: return "missing";
    case SignatureState::Bad: return "bad";
    case SignatureState::NotChecked: break;
  }
  return "not-checked";
}

const char* WritingName(SealWriting writing) {
  switch (writing) {
    case SealWriting::Written: return "written";
    case SealWriting::Kept: return "kept";
    case SealWriting::Refused: return "refused";
    case SealWriting::Failed: return "failed";
    case SealWriting::NotAsked: break;
  }
  return "not-asked";
}

Json Seal(const KitSealState& seal) {
  return {{"file", Text("kit.sha256")},      {"found", seal.Found},
          {"read", seal.Read},               {"files", seal.Files},
          {"signature", SignatureName(seal.Signature)}, {"sealing", WritingName(seal.Writing)}};
}

const char* Result(int exitCode) {
  // The result is derived from the exit code, so the two can't disagree; a code that is neither of
  // these two reads as not checked.
  if (exitCode == KitClean) return "clean";
  return exitCode == KitHasProblems ? "problems" : "not-checked";
}

// The members every document opens with.
Json Heading(const std::string& version, int exitCode) {
  return {{"format", KitJsonFormat},
          {"format_version", KitJsonFormatVersion},
          {"program_version", version},
          {"exit_code", exitCode},
          {"result", Result(exitCode)}};
}

void Append(const Json& document, std::string& out) {
  // Every text in it is UTF-8 already; a stray byte would still not make
  // the document invalid.
  out += document.dump(2, ' ', false, Json::error_handler_t::replace);
  out += '\n';
}

}  // namespace

// An empty `notCheckedCode` means the check was finished, and `reason` is then ignored. When it is
// set, the findings are still written in full, so a reader keeps what was learned before the check
// stopped.
void WriteJsonFindings(const std::string& version, const std::string& folder, const KitFindings& findings,
                       const std::string& notCheckedCode, const std::string& reason, int exitCode,
                       std::string& out) {
  Json document = Heading(version, exitCode);
  document["kit_folder"] = Text(folder);
  document["not_checked"] =
      notCheckedCode.empty() ? Json(nullptr) : Json{{"code", notCheckedCode}, {"reason", reason}};
  document["flasher"] = {{"file", Text("nvflash.exe")}, {"found", findings.FlasherFound}};
  const KitCatalogue& catalogue = findings.Catalogue;
  document["catalogue"] = {{"file", Text("setup.ini")},
                           {"found", catalogue.Found},
                           {"read_whole", catalogue.ReadWhole},
                           {"sections", catalogue.Sections},
                           {"lines", catalogue.Lines},
                           {"reached_sections", Texts(catalogue.Reached)},
                           {"past_reach_sections", Texts(catalogue.PastReach)}};
  Json sections = Json::array();
  for (const KitSection& section : findings.Sections) sections.push_back(Section(section));
  document["sections"] = sections;
  // Without a seal state the member is absent altogether, unlike "report", which is then null.
  if (findings.Seal) document["seal"] = Seal(*findings.Seal);
  Json problems = Json::array();
  for (const KitProblem& problem : findings.Problems) problems.push_back(Problem(problem));
  document["problems"] = problems;
  document["report"] = findings.Report ? Report(*findings.Report) : Json(nullptr);
  Append(document, out);
}

void WriteJsonNotChecked(const std::string& version, const std::string& code, const std::string& reason,
                         std::string& out) {
  // The exit code is fixed here, and no member for findings follows: a reader must not expect
  // "sections" or "problems" in this document.
  Json document = Heading(version, KitNotChecked);
  document["kit_folder"] = nullptr;
  document["not_checked"] = {{"code", code}, {"reason", reason}};
  Append(document, out);
}
