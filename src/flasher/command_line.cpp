#include "flasher/flasher.h"

namespace {
constexpr std::string_view BridgeSuffix = " -i 1";
}

std::string QuoteArgument(std::string_view argument) {
  // An empty argument still needs its quotes, or it vanishes from the line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) {
    return std::string(argument);
  }

  // Windows' parser reads 2n backslashes before a quote as n backslashes and
  // a delimiting quote, 2n+1 as n backslashes and a literal quote; elsewhere
  // backslashes are literal.
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(2 * backslashes + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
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
      line = "nvflash.exe " + QuoteArgument(imageFileName) + " -4 -5 -6 -A";
      if (bridgeFound) line += BridgeSuffix;
      break;
    case FlasherCommand::PostImage:
      line = "nvflash.exe -w";
      break;
  }
  return line;
}
