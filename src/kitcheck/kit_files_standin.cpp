#include "kitcheck/kit_files_standin.h"

#include <algorithm>

#include "common/standin.h"
#include "kitcheck/kitcheck.h"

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

bool ReadWholeSectionNames(const std::string& catalogPath, std::string& names) {
  RecordCall("ReadWholeSectionNames(" + catalogPath + ")");
  names = KitFiles().NamesTooLong ? "" : KitFiles().Names;
  return !KitFiles().NamesTooLong;
}

bool ReadWholeSectionEntries(const std::string& catalogPath, const char* sectionName,
                             std::string& entries) {
  RecordCall("ReadWholeSectionEntries(" + catalogPath + ", " + sectionName + ")");
  const auto section = KitFiles().Sections.find(sectionName);
  entries = section != KitFiles().Sections.end() ? section->second : "";
  return true;
}

std::vector<KitFileRead>& KitFileReads() {
  static std::vector<KitFileRead> reads;
  return reads;
}

[[maybe_unused]] static const bool readsRegistered = OnStandInReset([] { KitFileReads().clear(); });

bool OpenKitFile(const std::string& path, KitFile& file) {
  RecordCall("OpenKitFile(" + path + ")");
  const auto contents = KitFiles().Contents.find(path);
  if (contents == KitFiles().Contents.end()) return false;
  file.Native = &contents->second;
  file.Size = contents->second.size() + KitFiles().ZerosAfter;
  return true;
}

// The file's Contents, then ZerosAfter zeros.
std::size_t ReadKitFileAt(KitFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity) {
  KitFileReads().push_back({offset, capacity});
  if (file.Native == nullptr) return 0;
  const std::uint64_t end = std::min(file.Size, KitFiles().FailReadsAt);
  if (offset >= end) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>({capacity, KitFiles().ReadLimit, end - offset}));
  const std::string& bytes = *static_cast<const std::string*>(file.Native);
  const std::size_t copied =
      offset < bytes.size() ? std::min<std::size_t>(count, static_cast<std::size_t>(bytes.size() - offset)) : 0;
  if (copied > 0) std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), copied, buffer);
  std::fill_n(buffer + copied, count - copied, std::uint8_t{0});
  return count;
}

void CloseKitFile(KitFile& file) {
  RecordCall(file.Native ? "CloseKitFile(open)" : "CloseKitFile(none)");
  file.Native = nullptr;
}
