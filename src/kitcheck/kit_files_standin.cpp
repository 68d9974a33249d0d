#include "kitcheck/kit_files_standin.h"

#include <iterator>

#include "image/image_file_standin.h"

#include "common/code_page.h"
#include "common/standin.h"
#include "kitcheck/kit_files.h"

// Built on first use, so it is ready for a caller that runs during static initialization.
KitFileSettings& KitFiles() {
  static KitFileSettings settings;
  return settings;
}

// Assigns into the same object instead of making another, so references got from KitFiles() stay
// valid after a reset.
[[maybe_unused]] static const bool registered = OnStandInReset([] { KitFiles() = KitFileSettings{}; });

// A folder not given from a drive's root lies in the working directory.
KitFolderFound ResolveKitFolder(const std::string& given, std::string& folder) {
  RecordCall("ResolveKitFolder(" + given + ")");
  const KitFileSettings& settings = KitFiles();
  // "D:\nothing" is full; "C:" alone is too short and counts as relative.
  const bool full = given.size() > 2 && given[1] == ':';
  folder = full ? given : given.empty() ? settings.WorkingDirectory : settings.WorkingDirectory + "\\" + given;
  KitFolderFound found = KitFolderFound::Yes;
  // Tested before Folders, so a folder listed in both is NotAnsi.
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

// Each file of Files is its own, numbered by its place among them.
bool ReadFileIdentity(const std::string& path, FileIdentity& identity) {
  RecordCall("ReadFileIdentity(" + path + ")");
  const KitFileSettings& settings = KitFiles();
  const auto link = settings.SameFileAs.find(path);
  const std::string& file = link == settings.SameFileAs.end() ? path : link->second;
  const auto found = settings.Files.find(file);
  // A link needs its own path in Files as well as its target's.
  if (!settings.IdentitiesReadable || settings.Files.count(path) == 0 || found == settings.Files.end()) return false;
  // The second path in sorted order gets Index 2. Adding a file that sorts earlier shifts the
  // numbers, so compare only identities read with Files unchanged.
  identity = {1, static_cast<std::uint64_t>(std::distance(settings.Files.begin(), found)) + 1};
  return true;
}

// As the platform's move: never over a file that is there.
bool WriteNewKitFile(const std::string& folder, const std::string& name, std::string_view bytes) {
  const std::string path = JoinPath(ActiveCodePage(), folder, name);
  RecordCall("WriteNewKitFile(" + path + ")");
  KitFileSettings& settings = KitFiles();
  if (settings.WritesFail || settings.Files.count(path) > 0) return false;
  settings.Files.insert(path);
  settings.Written[path] = std::string(bytes);
  return true;
}

namespace {

// The name of `path` when it stands right inside `folder`; empty if not.
std::string NameIn(const std::string& folder, const std::string& path) {
  const std::string prefix = JoinPath(ActiveCodePage(), folder, "");
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return {};
  const std::string name = path.substr(prefix.size());
  return name.find('\\') == std::string::npos ? name : std::string();
}

}  // namespace

bool ListKitFolder(const std::string& folder, std::vector<KitFolderEntry>& entries) {
  RecordCall("ListKitFolder(" + folder + ")");
  entries.clear();
  const KitFileSettings& settings = KitFiles();
  if (settings.ListingFails) return false;
  for (const bool folders : {false, true}) {
    const std::set<std::string>& paths = folders ? settings.Folders : settings.Files;
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
      const std::string name = NameIn(folder, *path);
      if (!name.empty()) entries.push_back({name, folders, settings.NotAnsi.count(*path) > 0});
    }
  }
  return true;
}

KitFileOpen OpenKitFile(const std::string& path, ImageSharing sharing, ImageFile& file) {
  RecordCall("OpenKitFile(" + path + (sharing == ImageSharing::Readers ? ", readers)" : ", readers and writers)"));
  const auto contents = ImageFiles().Contents.find(path);
  if (sharing == ImageSharing::Readers && KitFiles().OpenForWriting.count(path) > 0) return KitFileOpen::Failed;
  if (contents == ImageFiles().Contents.end()) {
    return KitFiles().Files.count(path) > 0 ? KitFileOpen::Failed : KitFileOpen::Missing;
  }
  file.Native = &contents->second;
  file.Size = contents->second.size();
  return KitFileOpen::Open;
}
