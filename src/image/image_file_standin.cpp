/*
 * Serves image files from memory in place of the platform's calls. Opening looks the path up in
 * the settings, reading copies from the string found there, and both leave a record for tests to
 * compare. An open file points into Contents, so its entry has to stay until the file is closed.
 */
#include "image/image_file_standin.h"

#include <algorithm>

#include "common/standin.h"
#include "image/rom.h"

ImageFileSettings& ImageFiles() {
  static ImageFileSettings settings;
  return settings;
}

std::vector<ImageFileRead>& ImageFileReads() {
  static std::vector<ImageFileRead> reads;
  return reads;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] {
  ImageFiles() = ImageFileSettings{};
  ImageFileReads().clear();
});

bool OpenImageFile(const std::string& path, ImageSharing sharing, ImageFile& file) {
  RecordCall("OpenImageFile(" + path + (sharing == ImageSharing::Readers ? ", readers)" : ", readers and writers)"));
  const auto contents = ImageFiles().Contents.find(path);
  if (contents == ImageFiles().Contents.end()) return false;
  file.Native = &contents->second;
  file.Size = contents->second.size() + ImageFiles().ZerosAfter;
  return true;
}

// The file's Contents, then ZerosAfter zeros.
std::size_t ReadImageFileAt(ImageFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity) {
  // Recorded before any check, so reads that deliver nothing are listed too.
  ImageFileReads().push_back({offset, capacity});
  if (file.Native == nullptr) return 0;
  const std::uint64_t end = std::min(file.Size, ImageFiles().FailReadsAt);
  if (offset >= end) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>({capacity, ImageFiles().ReadLimit, end - offset}));
  const std::string& bytes = *static_cast<const std::string*>(file.Native);
  // With 3 bytes of Contents and 5 zeros after them, a read of 4 at offset 2 copies 1 byte and
  // fills in 3 zeros.
  const std::size_t copied =
      offset < bytes.size() ? std::min<std::size_t>(count, static_cast<std::size_t>(bytes.size() - offset)) : 0;
  if (copied > 0) std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), copied, buffer);
  std::fill_n(buffer + copied, count - copied, std::uint8_t{0});
  return count;
}

void CloseImageFile(ImageFile& file) {
  RecordCall(file.Native ? "CloseImageFile(open)" : "CloseImageFile(none)");
  file.Native = nullptr;
}
