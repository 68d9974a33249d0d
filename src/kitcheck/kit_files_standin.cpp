#include "kitcheck/kit_files_standin.h"

#include "common/standin.h"
#include "kitcheck/kit_files.h"

KitFileSettings& KitFiles() {
  static KitFileSettings settings;
  return settings;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] { KitFiles() = KitFileSettings{}; });

// A folder not given from a drive's root lies in the working directory.
KitFolderFound ResolveKitFolder(const std::string& given, std::string& folder) {
  RecordCall("ResolveKitFolder(" + given + ")");
  const KitFileSettings& settings = KitFiles();
  const bool full = given.size() > 2 && given[1] == ':';
  folder = full ? given : given.empty() ? settings.WorkingDirectory : settings.WorkingDirectory + "\\" + given;
  KitFolderFound found = KitFolderFound::Yes;
  if (settings.NotAnsi.count(folder) > 0 || (!full && settings.NotAnsi.count(settings.WorkingDirectory) > 0)) {
    found = KitFolderFound::NotAnsi;
  } else if (settings.Folders.count(folder) == 0) {
    found = KitFolderFound::No;
  }
  if (found != KitFolderFound::Yes) folder.clear();
  return found;
}

bool KitFileExists(const std::string& path) {
  RecordCall("KitFileExists(" + path + ")");
  return KitFiles().Files.count(path) > 0;
}
