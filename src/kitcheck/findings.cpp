/*
 * Builds the texts of the findings and appends problems to them; Quote makes any bytes from the
 * kit printable, and QuoteAll relies on it for each item of a list.
 */
#include "kitcheck/findings.h"

#include <cstdio>
#include <utility>

std::string Quote(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    // Where char is signed, 0xFF would be negative and print as more than two hex digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      quoted += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
    } else if (byte < 0x20 || byte >= 0x7F) {
      // Backslash, x, two digits and the closing NUL.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

std::string QuoteAll(const std::vector<std::string>& strings) {
  std::string joined;
  // A quoted text is never empty, so joined is empty only before the first item, even when that
  // item is "".
  for (const std::string& text : strings) joined += (joined.empty() ? "" : ", ") + Quote(text);
  return joined;
}

void AddProblem(KitFindings& findings, std::string code, std::string section, std::string file,
                std::string message) {
  findings.Problems.push_back({std::move(code), std::move(section), std::move(file), std::move(message)});
}

std::vector<std::string> ProblemMessages(const KitFindings& findings) {
  std::vector<std::string> messages;
  for (const KitProblem& problem : findings.Problems) messages.push_back(problem.Message);
  return messages;
}

std::string Count(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}
