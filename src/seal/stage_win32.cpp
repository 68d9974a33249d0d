#include "seal/stage.h"

#include "common/code_page.h"
#include "common/paths_win32.h"

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

namespace {

// Only the system and the administrators may do anything with the folder
// and what is made in it; nothing is inherited from the folder above, which
// on most machines lets every user make folders and files of their own.
constexpr const wchar_t* StageDacl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

constexpr DWORD CopyBlock = 256 * 1024;

// The machine's program-data folder, without a closing backslash; empty
// when the platform does not say.
std::wstring ProgramDataFolder() {
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"ProgramData", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::wstring path(folder, length);
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// Appends `value` in hexadecimal digits to `text`.
void AppendHex(std::wstring& text, unsigned long long value) {
  wchar_t digits[16];
  int count = 0;
  do {
    digits[count++] = L"0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) text += digits[--count];
}

// A name for this pass's folder that no earlier pass had: the process, the
// moment and the attempt.
std::wstring FreshName(unsigned attempt) {
  std::wstring name = L"vbios-update.";
  AppendHex(name, GetCurrentProcessId());
  name += L'.';
  AppendHex(name, GetTickCount64());
  name += L'.';
  AppendHex(name, attempt);
  return name;
}

// Makes the folder `path` anew with the protected DACL and holds it in
// `held`. Returns the platform's error, 0 when it was made and held.
DWORD MakeProtectedFolder(const std::wstring& path, HANDLE& held) {
  held = INVALID_HANDLE_VALUE;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(StageDacl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return GetLastError();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  // Never an existing folder: one that stands at the name, left by a
  // killed pass or made by another, is not ours to trust. Made with the
  // DACL, so that it is never open to others for a moment.
  const BOOL made = CreateDirectoryW(path.c_str(), &attributes);
  DWORD error = made ? 0 : GetLastError();
  LocalFree(descriptor);
  if (!made) return error;
  // Held without sharing delete: nobody can rename it away and put another
  // folder at its path while the pass runs.
  held = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held != INVALID_HANDLE_VALUE) return 0;
  error = GetLastError();
  RemoveDirectoryW(path.c_str());
  return error == ERROR_ALREADY_EXISTS ? ERROR_ACCESS_DENIED : error;
}

// Reads the next block of `source` at `offset` into `block`. Returns the
// bytes read, 0 at its end; false when the read fails.
bool ReadBlock(HANDLE source, std::uint64_t offset, std::vector<char>& block, DWORD& read) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  read = 0;
  if (ReadFile(source, block.data(), CopyBlock, &read, &at)) return true;
  return GetLastError() == ERROR_HANDLE_EOF;
}

// Writes all of `source` from its start to `target`.
enum class Copied { Yes, ReadFailed, WriteFailed };
Copied CopyBytes(HANDLE source, HANDLE target) {
  std::vector<char> block(CopyBlock);
  for (std::uint64_t offset = 0;;) {
    DWORD read = 0;
    if (!ReadBlock(source, offset, block, read)) return Copied::ReadFailed;
    if (read == 0) return Copied::Yes;
    DWORD written = 0;
    if (!WriteFile(target, block.data(), read, &written, nullptr) || written != read) return Copied::WriteFailed;
    offset += read;
  }
}

// Deletes every file in `folder` and appends its folders to `folders`. A
// link the flasher left, to a folder or a file, is removed itself, never
// followed.
void EmptyFolder(const std::wstring& folder, std::vector<std::wstring>& folders) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      RemoveDirectoryW(path.c_str());
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      folders.push_back(path);
    } else {
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Removes every file and folder in `folder`, then the folder: each folder
// emptied before those in it, all removed from the deepest up. Returns
// whether the folder is gone.
bool RemoveTree(const std::wstring& folder) {
  std::vector<std::wstring> folders = {folder};
  // A bound on what a flasher could leave behind, not on a real kit.
  for (std::size_t at = 0; at < folders.size() && at < 4096; ++at) EmptyFolder(folders[at], folders);
  for (std::size_t at = folders.size(); at > 1; --at) RemoveDirectoryW(folders[at - 1].c_str());
  return RemoveDirectoryW(folder.c_str()) != FALSE;
}

}  // namespace

bool MakeStage(StagedKit& stage) {
  stage = StagedKit{};
  const std::wstring parent = ProgramDataFolder();
  if (parent.empty()) return false;
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const std::wstring wide = parent + L"\\" + FreshName(attempt);
    HANDLE held = INVALID_HANDLE_VALUE;
    const DWORD error = MakeProtectedFolder(wide, held);
    if (error == ERROR_ALREADY_EXISTS) continue;
    if (error != 0) return false;
    // The flasher's path and its working directory go through the ANSI
    // calls: they must name this folder exactly.
    std::string ansi;
    if (!SpellAnsiExactly(wide, ansi)) {
      CloseHandle(held);
      RemoveDirectoryW(wide.c_str());
      return false;
    }
    stage.Folder = ansi;
    stage.Native = held;
    return true;
  }
  return false;
}

StageCopy CopyIntoStage(StagedKit& stage, const std::string& name, const std::string& source, void* sourceHeld,
                        void*& held) {
  held = nullptr;
  HANDLE from = static_cast<HANDLE>(sourceHeld);
  if (from == nullptr) {
    // Shared with readers only: nobody writes it while it is copied.
    from = CreateFileW(LongPath(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (from == INVALID_HANDLE_VALUE) {
      return SmallFileOpenFailure(GetLastError()) == SmallFileRead::Missing ? StageCopy::SourceMissing
                                                                            : StageCopy::SourceUnreadable;
    }
  }
  const std::wstring target = LongPath(StagedPath(stage, name));
  const HANDLE to =
      CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  Copied copied = Copied::WriteFailed;
  if (to != INVALID_HANDLE_VALUE) {
    copied = CopyBytes(from, to);
    if (!CloseHandle(to)) copied = Copied::WriteFailed;
  }
  if (from != sourceHeld) CloseHandle(from);
  if (copied == Copied::ReadFailed) return StageCopy::SourceUnreadable;
  if (copied != Copied::Yes) return StageCopy::NotWritten;
  // Held as the flasher reads it: open to readers, to nobody who writes.
  const HANDLE copy = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (copy == INVALID_HANDLE_VALUE) return StageCopy::NotWritten;
  stage.Files.push_back({name, copy});
  held = copy;
  return StageCopy::Copied;
}

void CopyReportBack(const StagedKit& stage, const std::string& workDir) {
  if (stage.Folder.empty()) return;
  const HANDLE report = CreateFileW(LongPath(StagedPath(stage, ReportFileName)).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (report == INVALID_HANDLE_VALUE) return;  // the query left none
  const std::wstring kitReport = LongPath(JoinPath(ActiveCodePage(), workDir, ReportFileName));
  std::wstring fresh = kitReport + L".";
  AppendHex(fresh, GetCurrentProcessId());
  fresh += L".new";
  const HANDLE to =
      CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool whole = false;
  if (to != INVALID_HANDLE_VALUE) {
    whole = CopyBytes(report, to) == Copied::Yes;
    whole = CloseHandle(to) && whole;
  }
  CloseHandle(report);
  if (to == INVALID_HANDLE_VALUE) return;
  if (!whole || !MoveFileExW(fresh.c_str(), kitReport.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(fresh.c_str());
  }
}

void RemoveStage(StagedKit& stage) {
  for (const StagedFile& file : stage.Files) CloseHandle(file.Native);
  if (stage.Native != nullptr) CloseHandle(stage.Native);
  // A flasher that has ended may still have its program file and its
  // libraries mapped for a moment after the wait for it returned (Wine's
  // server lets go of them a little later): such a file can't be deleted
  // yet. A few seconds, then the folder is left as it is.
  if (!stage.Folder.empty()) {
    const std::wstring folder = LongPath(stage.Folder);
    for (int attempt = 0; !RemoveTree(folder) && attempt < 250; ++attempt) Sleep(20);
  }
  stage = StagedKit{};
}
