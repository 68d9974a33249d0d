#include "ident/catalog.h"

// Until the catalogue lands: no image.
std::optional<std::string> FindImage(const std::string&, const char*) { return std::nullopt; }
