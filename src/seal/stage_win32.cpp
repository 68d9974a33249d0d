#include "seal/stage.h"

#include "common/code_page.h"
#include "common/dll_search_win32.h"
#include "common/paths_win32.h"

#include <windows.h>
#include <sddl.h>
#include <shlobj.h>
#include <winternl.h>

#include <string>
#include <vector>

namespace {

// Only the system and the administrators may do anything with the folder
// and what is made in it; nothing is inherited from the folder above, which
// on most machines lets every user make folders and files of their own.
constexpr const wchar_t* StageDacl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

constexpr DWORD CopyBlock = 256 * 1024;

// The machine's program-data folder as the shell's own call gives it, from
// the machine's settings: never the ProgramData, ALLUSERSPROFILE or
// SystemDrive variables, which an elevated program takes from its user.
// Empty when it does not say. (Wine sets those variables itself for the
// first program of a session; a parent that sets them stands for the user.)
std::wstring ProgramDataFolder() {
  using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
  const HMODULE shell = LoadSystemDll("shell32.dll");
  GetFolderPath getFolderPath = nullptr;
  if (shell == nullptr || !FindExport(shell, "SHGetFolderPathW", getFolderPath)) return {};
  wchar_t folder[MAX_PATH] = {};
  if (getFolderPath(nullptr, CSIDL_COMMON_APPDATA | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
    return {};
  }
  return StageParent(folder).value_or(std::wstring());
}

// The path of the folder `held` as the platform resolves it now, links
// followed; empty when it does not say.
std::wstring FinalPath(HANDLE held) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(held, path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(held, path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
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
  held = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held != INVALID_HANDLE_VALUE) return 0;
  error = GetLastError();
  RemoveDirectoryW(path.c_str());
  return error == ERROR_ALREADY_EXISTS ? ERROR_ACCESS_DENIED : error;
}

// Reads the next block of `source` at `offset` into `block`. Returns what
// the copy does next, `read` the bytes that came.
CopyStep ReadBlock(HANDLE source, std::uint64_t offset, std::vector<char>& block, DWORD& read) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  read = 0;
  const bool readOk = ReadFile(source, block.data(), CopyBlock, &read, &at) != FALSE;
  return NextCopyStep(readOk, readOk ? 0 : GetLastError(), read);
}

// Writes all of `source` from its start to `target`.
enum class Copied { Yes, ReadFailed, WriteFailed };
Copied CopyBytes(HANDLE source, HANDLE target) {
  std::vector<char> block(CopyBlock);
  for (std::uint64_t offset = 0;;) {
    DWORD read = 0;
    const CopyStep step = ReadBlock(source, offset, block, read);
    if (step == CopyStep::ReadFailed) return Copied::ReadFailed;
    if (step == CopyStep::Done) return Copied::Yes;
    DWORD written = 0;
    if (!WriteFile(target, block.data(), read, &written, nullptr) || written != read) return Copied::WriteFailed;
    offset += read;
  }
}

// Lets go of the folder `wide` made and held as `held`, and removes it.
void Unmake(const std::wstring& wide, HANDLE held) {
  CloseHandle(held);
  RemoveDirectoryW(wide.c_str());
}

}  // namespace

bool MakeStage(StagedKit& stage, const std::string& workDir) {
  stage = StagedKit{};
  const std::wstring parent = ProgramDataFolder();
  if (parent.empty()) return false;
  for (unsigned attempt = 0; attempt < StageNameAttempts; ++attempt) {
    const std::wstring wide = parent + L"\\" + FreshName(attempt);
    HANDLE held = INVALID_HANDLE_VALUE;
    const StageName next = NextStageName(MakeProtectedFolder(wide, held), attempt);
    if (next == StageName::TryNext) continue;
    if (next == StageName::GiveUp) return false;
    // The handle pins the folder, not the path to it: a junction on the way
    // would be resolved again at every later open and at every start of the
    // flasher, so only a path that reaches the held folder without one is
    // handed on. It goes through the ANSI calls (the flasher's path and its
    // working directory): it must name this folder exactly.
    std::string ansi;
    if (!NamesHeldFolder(wide, FinalPath(held)) || !SpellAnsiExactly(wide, ansi)) {
      Unmake(wide, held);
      return false;
    }
    // Inherits the folder's DACL: only administrators write the flasher's
    // TEMP either.
    const std::wstring temp = wide + L"\\" + AnsiToWide(StageTempName);
    if (!CreateDirectoryW(temp.c_str(), nullptr)) {
      Unmake(wide, held);
      return false;
    }
    stage.Folder = ansi;
    stage.Temp = JoinPath(ActiveCodePage(), ansi, StageTempName);
    stage.Native = held;
    // The kit folder the pass started in, shared every way: what comes back
    // goes into this very folder, whatever its path names by then.
    const HANDLE kit = CreateFileW(LongPath(workDir).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (kit != INVALID_HANDLE_VALUE) stage.KitFolder = kit;
    return true;
  }
  return false;
}

StageCopy CopyIntoStage(StagedKit& stage, const std::string& name, const std::string& source, void* sourceHeld,
                        void*& held, std::optional<FileIdentity>& identity) {
  held = nullptr;
  identity.reset();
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
  if (FileIdentity known; ReadHandleIdentity(from, known)) identity = known;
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
  stage.Files.push_back({name, copy, {}});
  held = copy;
  return StageCopy::Copied;
}

namespace {

// The calls of ntdll that open and move a file by a handle on its folder,
// never through a path: a junction on the kit folder's path may be
// re-pointed at any moment, the folder held stays the one the pass started
// in. ntdll is in every process; nothing is searched for it.
using CreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using SetInformationCall = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

struct NtCalls {
  CreateFileCall Create = nullptr;
  SetInformationCall SetInformation = nullptr;
};

const NtCalls& Nt() {
  static const NtCalls calls = [] {
    NtCalls found;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || !FindExport(ntdll, "NtCreateFile", found.Create) ||
        !FindExport(ntdll, "NtSetInformationFile", found.SetInformation)) {
      return NtCalls{};
    }
    return found;
  }();
  return calls;
}

constexpr NTSTATUS Unavailable = static_cast<NTSTATUS>(0xC0000001);  // STATUS_UNSUCCESSFUL

// Opens `name` in the folder `parent` as NtCreateFile does; `opened` is
// null unless it returns 0.
NTSTATUS OpenIn(HANDLE parent, const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                ULONG options, HANDLE& opened) {
  opened = nullptr;
  std::wstring wide = AnsiToWide(name);
  if (Nt().Create == nullptr || wide.empty() || wide.size() > 255) return Unavailable;
  UNICODE_STRING text{static_cast<USHORT>(wide.size() * sizeof(wchar_t)),
                      static_cast<USHORT>(wide.size() * sizeof(wchar_t)), wide.data()};
  OBJECT_ATTRIBUTES attributes{};
  attributes.Length = sizeof attributes;
  attributes.RootDirectory = parent;
  attributes.ObjectName = &text;
  attributes.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK status{};
  HANDLE handle = nullptr;
  const NTSTATUS result = Nt().Create(&handle, access, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                                      disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (result == 0) opened = handle;
  return result;
}

// The attributes of what `handle` holds; INVALID_FILE_ATTRIBUTES when the
// platform does not say.
DWORD AttributesOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) ? information.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool IsLink(DWORD attributes) {
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens the staged file `relative` to read it, the link itself where one
// stands there, never its target.
HANDLE OpenStaged(const StagedKit& stage, const std::string& relative, DWORD access) {
  return CreateFileW(LongPath(StagedPath(stage, relative)).c_str(), access, FILE_SHARE_READ,
                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Sets the attributes of what `handle` holds to `attributes`.
bool SetAttributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// Opens `name` in `parent` to read and write its attributes: the link
// itself where one stands there.
NTSTATUS OpenAttributes(HANDLE parent, const std::string& name, HANDLE& opened) {
  return OpenIn(parent, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, FILE_OPEN_REPARSE_POINT, opened);
}

// Returns whether `held` holds what stands at the staged path `path`
// itself. Wine opens what a link leads to whatever the flags say (and so
// deletes, moves or changes that), and lists a link to a file as the file:
// only the path the handle reached tells it.
bool IsAtPath(HANDLE held, const std::string& path) {
  return NamesHeldFolder(AnsiToWide(path), FinalPath(held));
}

// Opens the staged entry `relative` (empty: the staged folder) itself, the
// link where one stands there, shared every way, for `access`. Returns
// INVALID_HANDLE_VALUE, and in `reached` why not, unless the handle holds
// the entry at that path as it was listed (`kind`).
HANDLE OpenStagedEntry(const StagedKit& stage, const std::string& relative, DWORD access, EntryKind kind,
                       StagedChange& reached) {
  const std::string path = StagedPath(stage, relative);
  const HANDLE entry = CreateFileW(LongPath(path).c_str(), access | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  reached = StagedChange::Failed;
  if (entry == INVALID_HANDLE_VALUE) return entry;
  const DWORD attributes = AttributesOf(entry);
  const bool known = attributes != INVALID_FILE_ATTRIBUTES;
  if (known && IsAtPath(entry, path) &&
      HoldsAsListed(kind, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, IsLink(attributes))) {
    reached = StagedChange::Done;
    return entry;
  }
  CloseHandle(entry);
  // Attributes that can't be read may be a moment's: worth another try.
  if (known) reached = StagedChange::Elsewhere;
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::optional<std::uint64_t> StageRoom(const StagedKit& stage) {
  ULARGE_INTEGER available{};
  const std::wstring folder = AnsiToWide(stage.Folder + "\\");
  if (folder.empty() || !GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

std::optional<std::uint64_t> StagedFileSize(const StagedKit& stage, const std::string& relative) {
  const HANDLE file = OpenStaged(stage, relative, FILE_READ_ATTRIBUTES);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  const bool read = GetFileInformationByHandle(file, &information) != FALSE;
  CloseHandle(file);
  const DWORD attributes = information.dwFileAttributes;
  if (!read || IsLink(attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
}

std::vector<StagedEntry> ListStaged(const StagedKit& stage, const std::string& relative) {
  std::vector<StagedEntry> entries;
  const std::string folder = StagedPath(stage, relative);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((LongPath(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    StagedEntry entry;
    if (!SpellAnsiExactly(name, entry.Name)) {
      entry = {{}, EntryKind::Unnamed};
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      entry.Kind = EntryKind::Link;
    } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.Kind = EntryKind::Folder;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return entries;
}

KitMade MakeInKit(void* parent, const std::string& name, bool folder, void*& made) {
  made = nullptr;
  HANDLE opened = nullptr;
  // A file is always new; a folder may be one the kit has, but never a link.
  const NTSTATUS status =
      folder ? OpenIn(parent, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY |
                                        FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT,
                      opened)
             : OpenIn(parent, name, GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE, 0, FILE_CREATE,
                      FILE_NON_DIRECTORY_FILE, opened);
  // Wine marks no link it opens as one (its listing does, for a folder's).
  const KitMade outcome = KitMadeFrom(static_cast<std::uint32_t>(status), opened != nullptr && IsLink(AttributesOf(opened)));
  if (outcome == KitMade::Made) {
    made = opened;
  } else if (opened != nullptr) {
    CloseHandle(opened);
  }
  return outcome;
}

bool CopyStagedInto(const StagedKit& stage, const std::string& relative, void* file) {
  const HANDLE from = OpenStaged(stage, relative, GENERIC_READ);
  if (from == INVALID_HANDLE_VALUE) return false;
  // A link to a file would bring back its target's bytes: Windows marks the
  // link it opens as one; Wine lists a link to a file as the file and opens
  // its target, which only the path the handle reached tells.
  const bool whole = !IsLink(AttributesOf(from)) && IsAtPath(from, StagedPath(stage, relative)) &&
                     CopyBytes(from, static_cast<HANDLE>(file)) == Copied::Yes;
  CloseHandle(from);
  return whole && FlushFileBuffers(static_cast<HANDLE>(file));
}

void DiscardKitFile(void* file) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  SetFileInformationByHandle(static_cast<HANDLE>(file), FileDispositionInfo, &disposition, sizeof disposition);
  CloseHandle(static_cast<HANDLE>(file));
}

void CloseKitFile(void* made) { CloseHandle(static_cast<HANDLE>(made)); }

KitTarget ReadyKitTarget(void* parent, const std::string& name) {
  HANDLE target = nullptr;
  const NTSTATUS status = OpenAttributes(static_cast<HANDLE>(parent), name, target);
  constexpr NTSTATUS notFound = static_cast<NTSTATUS>(0xC0000034);  // STATUS_OBJECT_NAME_NOT_FOUND
  if (status == notFound) return KitTarget::Absent;
  if (target == nullptr) return KitTarget::Writable;  // the move itself tells
  const DWORD attributes = AttributesOf(target);
  // Attributes that can't be read leave it to the move.
  const bool known = attributes != INVALID_FILE_ATTRIBUTES;
  KitTarget ready = KitTarget::Writable;
  if (known && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    ready = KitTarget::Refused;
  } else if (known && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // Windows moves nothing over a read-only file (Wine does): a kit copied
    // from a disc has a read-only 1.log.
    ready = SetAttributes(target, attributes & ~FILE_ATTRIBUTE_READONLY) ? KitTarget::MadeWritable
                                                                         : KitTarget::Refused;
  }
  // Nothing may hold it open while it is replaced.
  CloseHandle(target);
  return ready;
}

void RestoreReadOnly(void* parent, const std::string& name) {
  HANDLE target = nullptr;
  if (OpenAttributes(static_cast<HANDLE>(parent), name, target) != 0) return;
  const DWORD attributes = AttributesOf(target);
  if (attributes != INVALID_FILE_ATTRIBUTES) SetAttributes(target, attributes | FILE_ATTRIBUTE_READONLY);
  CloseHandle(target);
}

bool ReplaceInKit(void* file, void* parent, const std::string& name) {
  const std::wstring wide = AnsiToWide(name);
  if (Nt().SetInformation == nullptr || wide.empty()) return false;
  // The new name in the held folder, by its handle: a link planted at
  // 1.log is replaced, never followed, and a junction re-pointed on the way
  // to the kit folder leads nowhere else.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFORMATION) + wide.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = static_cast<HANDLE>(parent);
  rename->FileNameLength = static_cast<ULONG>(wide.size() * sizeof(wchar_t));
  std::copy(wide.begin(), wide.end(), rename->FileName);
  IO_STATUS_BLOCK status{};
  return Nt().SetInformation(static_cast<HANDLE>(file), &status, rename, static_cast<ULONG>(buffer.size()),
                             FileRenameInformation) == 0;
}

bool LetGoOfStage(StagedKit& stage) {
  for (const StagedFile& file : stage.Files) CloseHandle(file.Native);
  stage.Files.clear();
  if (stage.KitFolder != nullptr) CloseHandle(stage.KitFolder);
  stage.KitFolder = nullptr;
  bool same = false;
  if (stage.Native != nullptr && !stage.Folder.empty()) {
    const HANDLE now = CreateFileW(LongPath(stage.Folder).c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    FileIdentity held;
    FileIdentity found;
    same = now != INVALID_HANDLE_VALUE && ReadHandleIdentity(stage.Native, held) && ReadHandleIdentity(now, found) &&
           held == found && !IsLink(AttributesOf(now));
    if (now != INVALID_HANDLE_VALUE) CloseHandle(now);
  }
  if (stage.Native != nullptr) CloseHandle(stage.Native);
  stage.Native = nullptr;
  return same;
}

StagedChange ClearStagedReadOnly(const StagedKit& stage, const std::string& relative) {
  StagedChange reached = StagedChange::Failed;
  const HANDLE entry =
      OpenStagedEntry(stage, relative, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, EntryKind::File, reached);
  if (entry == INVALID_HANDLE_VALUE) return reached;
  const DWORD attributes = AttributesOf(entry);
  // Written only when it is read-only: nothing else of it changes.
  bool writable = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
  if (!writable && attributes != INVALID_FILE_ATTRIBUTES) {
    writable = SetAttributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  CloseHandle(entry);
  return writable ? StagedChange::Done : StagedChange::Failed;
}

StagedChange RemoveStagedEntry(const StagedKit& stage, const std::string& relative, EntryKind kind) {
  StagedChange reached = StagedChange::Failed;
  const HANDLE entry = OpenStagedEntry(stage, relative, DELETE | FILE_READ_ATTRIBUTES, kind, reached);
  if (entry == INVALID_HANDLE_VALUE) return reached;
  // Through the handle on the entry itself: a path's call (DeleteFileW,
  // RemoveDirectoryW) would open it anew.
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool marked =
      SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
  CloseHandle(entry);
  return marked ? StagedChange::Done : StagedChange::Failed;
}

void PauseStageRemoval(unsigned milliseconds) { Sleep(milliseconds); }
