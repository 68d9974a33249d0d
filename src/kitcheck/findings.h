#pragma once

// What a check found, and how it is written for the console. A check
// appends facts (what it learned: the kit folder, the catalogue's size,
// each sound image) and problems (each mistake that would keep a card from
// being updated), one line each, in the order it meets them; the run
// prints the facts first, then each problem after "Problem: ". A text
// taken from the kit or the command line that a line tells of (a section's
// name, a line, a tail, a file name, an option) stands in double quotes,
// with the backslash and the double quote escaped, and each byte that the
// console would hide or show differently (a control character, a byte past
// ASCII) as an escape. Only the kit folder and a sound image's file name,
// which open their facts, stand bare.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// What a check found: the problems, and what it learned besides.
struct KitFindings {
  std::vector<std::string> Facts;
  std::vector<std::string> Problems;
};

/// Returns `text` in double quotes for the console, with a backslash escape
/// for the backslash, the double quote, and each byte that is not a
/// printable ASCII character (\r, \n, \t, else \xNN).
std::string Quote(std::string_view text);

/// Returns each of `strings` quoted, joined by ", ".
std::string QuoteAll(const std::vector<std::string>& strings);

/// Returns `count` and the noun after it: `one` for 1, else `many`.
std::string Count(std::size_t count, const char* one, const char* many);
