#include "image/rom.h"

#include <windows.h>

#include <algorithm>

bool OpenImageFile(const std::string& path, ImageSharing sharing, ImageFile& file) {
  // Read only, never created.
  const DWORD share = sharing == ImageSharing::Readers ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
  const HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
    CloseHandle(handle);
    return false;
  }
  file.Native = handle;
  file.Size = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

std::size_t ReadImageFileAt(ImageFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t capacity) {
  if (file.Native == nullptr) return 0;
  // On a handle opened for plain reads, the offset in OVERLAPPED says where
  // the read starts and the call returns once it is done.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, MAXDWORD));
  DWORD read = 0;
  // A failed read, the end of the file among them, delivers nothing.
  if (!ReadFile(file.Native, buffer, wanted, &read, &at)) return 0;
  return read;
}

void CloseImageFile(ImageFile& file) {
  if (file.Native != nullptr) CloseHandle(file.Native);
  file.Native = nullptr;
}
