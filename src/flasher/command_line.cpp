#include "flasher/flasher.h"

#include "common/code_page.h"

namespace {
constexpr std::string_view BridgeSuffix = " -i 1";
}

std::string QuoteArgument(std::string_view argument, const CodePage& codePage) {
  // An empty argument still needs its quotes, or it vanishes from the line.
  if (!argument.empty() && FindFirstCharOf(codePage, argument, " \t\"") == std::string_view::npos) {
    return std::string(argument);
  }

  // Windows' parser reads 2n backslashes before a quote as n backslashes and
  // a delimiting quote, 2n+1 as n backslashes and a literal quote; elsewhere
  // backslashes are literal. It reads the line by characters of the code
  // page, so the second byte of a double-byte character is never a
  // backslash, whatever its value.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (std::size_t at = 0, next = 0; at < argument.size(); at = next) {
    next = NextCharOffset(codePage, argument, at);
    const std::string_view character = argument.substr(at, next - at);
    if (character == "\\") {
      ++backslashes;
      continue;
    }
    quoted.append(character == "\"" ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += character;
  }
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string ComposeCommandLine(FlasherCommand command, bool bridgeFound,
                               std::string_view imageFileName) {
  std::string line;
  switch (command) {
    case FlasherCommand::Query:
      line = "nvflash.exe -L1.log -v";
      if (bridgeFound) line += BridgeSuffix;
      break;
    case FlasherCommand::PreImage:
      line = "nvflash.exe -r";
      break;
    case FlasherCommand::Image:
      line = "nvflash.exe " + QuoteArgument(imageFileName, ActiveCodePage()) + " -4 -5 -6 -A";
      if (bridgeFound) line += BridgeSuffix;
      break;
    case FlasherCommand::PostImage:
      line = "nvflash.exe -w";
      break;
  }
  return line;
}
