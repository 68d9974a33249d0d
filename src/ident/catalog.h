#pragma once

// The image catalogue, setup.ini: sections named after images, whose lines
// are the sign-on tails each image is chosen for.

#include <optional>
#include <string>

/// Returns the name of the last section of the catalogue at `catalogPath`
/// that holds a line equal to `signOnTail`, or none.
std::optional<std::string> FindImage(const std::string& catalogPath, const char* signOnTail);
