// The flasher's command lines on arbitrary image names. Input: one byte
// whose low bit is BridgeFound and whose next bit picks code page 932 over a
// single-byte one, then the name's bytes (a NUL ends it, as in the C text a
// section name is).
//
// Checked, each line read back by the Windows argument rules of the test
// helper: a quoted argument reads back as exactly that one argument, the
// empty one included; the Image line reads back as the program, the image
// file name whole as one argument, and the fixed options; a name without
// blank, tab or double quote goes in unchanged; the other lines are the
// fixed ones of the table. The rules read the line by the characters of the
// code page, as the C runtime does.

#include "flasher/flasher.h"
#include "flasher/windows_arguments.h"
#include "fuzz_support.h"

namespace {

CodePage codePage;

}  // namespace

const CodePage& ActiveCodePage() { return codePage; }

namespace {

using Arguments = std::vector<std::string>;

void CheckQuoting(const std::string& argument) {
  const Arguments read =
      ParseWindowsArguments("nvflash.exe " + QuoteArgument(argument, codePage) + " -4", codePage);
  Require(read == (Arguments{"nvflash.exe", argument, "-4"}),
          "a quoted argument does not read back as itself");
}

void CheckImageLine(const std::string& imageFileName, bool bridge) {
  const std::string line = ComposeCommandLine(FlasherCommand::Image, bridge, imageFileName);
  Arguments want{"nvflash.exe", imageFileName, "-4", "-5", "-6", "-A"};
  if (bridge) want.insert(want.end(), {"-i", "1"});
  Require(ParseWindowsArguments(line, codePage) == want, "the Image line does not read back whole");
  const std::string options = bridge ? " -4 -5 -6 -A -i 1" : " -4 -5 -6 -A";
  if (imageFileName.find_first_of(" \t\"") == std::string::npos) {
    Require(line == "nvflash.exe " + imageFileName + options, "a plain name was not put in as it is");
  }
}

void CheckFixedLines(bool bridge) {
  Require(ComposeCommandLine(FlasherCommand::Query, bridge) ==
              (bridge ? "nvflash.exe -L1.log -v -i 1" : "nvflash.exe -L1.log -v"),
          "the Query line");
  Require(ComposeCommandLine(FlasherCommand::PreImage, bridge) == "nvflash.exe -r",
          "the PreImage line");
  Require(ComposeCommandLine(FlasherCommand::PostImage, bridge) == "nvflash.exe -w",
          "the PostImage line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input{data, size};
  const std::uint8_t flags = input.Byte();
  const bool bridge = flags & 1;
  codePage = (flags & 2) != 0 ? CodePage932() : SingleByteCodePage;
  std::string name = input.Rest();
  name = name.substr(0, name.find('\0'));

  // Text of a double-byte code page never ends inside a character: the
  // parser would take whatever follows, a blank or the closing quote, as
  // its second byte, and no quoting can help. An image file name always
  // ends in ".rom"; the name alone is checked only when it is such text.
  const bool wholeCharacters = name.empty() || !codePage.LeadBytes[static_cast<unsigned char>(name.back())] ||
                               FindLastChar(codePage, name, name.back()) != name.size() - 1;
  if (wholeCharacters) CheckQuoting(name);
  if (!name.empty()) {
    // The sequence forms the image file name from a section name; the
    // name alone also stands for names that end in a backslash.
    CheckImageLine(name + ".rom", bridge);
    if (wholeCharacters) CheckImageLine(name, bridge);
  }
  CheckFixedLines(bridge);
  return 0;
}
