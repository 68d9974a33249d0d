#include "kitcheck/kit_files_standin.h"

#include "common/standin.h"
#include "kitcheck/kit_files.h"

KitFileSettings& KitFiles() {
  static KitFileSettings settings;
  return settings;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] { KitFiles() = KitFileSettings{}; });

// A folder not given from a drive's root lies in the working directory.
bool ResolveKitFolder(const std::string& given, std::string& folder) {
  RecordCall("ResolveKitFolder(" + given + ")");
  if (given.empty()) {
    folder = KitFiles().WorkingDirectory;
  } else {
    folder = given.size() > 2 && given[1] == ':' ? given : KitFiles().WorkingDirectory + "\\" + given;
  }
  return KitFiles().Folders.count(folder) > 0;
}

bool KitFileExists(const std::string& path) {
  RecordCall("KitFileExists(" + path + ")");
  return KitFiles().Files.count(path) > 0;
}
