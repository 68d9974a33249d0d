#pragma once

// A kit with a list runs its flasher from a staged copy. A program is more
// than its one file: the flasher loads its helper libraries by bare name,
// and the loader looks for them in the program's own folder and in its
// working directory, both the kit folder, which anybody may write (a stick,
// a share). So once the seal holds, each listed file is copied into a fresh
// folder that only administrators and the system can write, each copy is
// hashed through the handle that holds it to the end of the pass, and the
// flasher is started from there with that folder as its working directory:
// no file the kit's maker did not list is ever within its reach, and
// nothing written into the kit folder after the copy changes what it reads.
// It gets a PATH of the system's folders alone and a TEMP inside the staged
// folder: none of the folders the user's own variables name. The report it
// leaves there goes back to the kit folder as 1.log when the pass ends, with
// whatever else it saved there, and the staged folder is removed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_identity.h"
#include "seal/seal.h"

/// The report the flasher's query leaves in its working directory.
inline constexpr const char* ReportFileName = "1.log";

/// The folder in the staged folder that the flasher gets as TEMP and TMP.
inline constexpr const char* StageTempName = "vbios-update.temp";

/// The room a stage must have left once its files are copied: the query's
/// report must fit whole. A report is a few kilobytes; a stage with less
/// than this is told as one that could not be made.
inline constexpr std::uint64_t RoomBeforeQuery = 1024 * 1024;

/// The room a stage must still have after the query: with less, the
/// flasher may have run out of it and left a report cut short.
inline constexpr std::uint64_t RoomAfterQuery = 64 * 1024;

/// One listed file copied into the staged folder, held there, shared with
/// readers only, to the end of the pass.
struct StagedFile {
  std::string Name;        ///< its name in the staged folder
  void* Native = nullptr;  ///< the open copy
  std::optional<FileIdentity> Source;  ///< the kit's file it was copied from, when the platform said
};

/// The staged kit of one pass.
struct StagedKit {
  std::string Folder;        ///< its full path, exactly in ANSI; empty when no folder was made
  std::string Temp;          ///< its folder for the flasher's TEMP and TMP
  void* Native = nullptr;    ///< the folder held open: it can't be renamed or removed meanwhile
  void* KitFolder = nullptr; ///< the kit folder the pass started in, held: what comes back goes there, by handle
  std::vector<StagedFile> Files;
};

/// Returns the listed files a pass stages before the query, in order: the
/// flasher and the catalogue first, under the names the pass uses, then
/// every other file of `lines` in the list's order, as listed. Images (named
/// "*.rom", letter case aside) are staged one at a time, when the catalogue
/// has chosen one; the report is the query's own and never staged.
std::vector<std::string> FilesStagedBeforeQuery(const std::vector<ManifestLine>& lines);

/// Returns the path of the staged file `name` in `stage`: a path relative
/// to the staged folder, the staged folder itself when empty.
std::string StagedPath(const StagedKit& stage, const std::string& name);

/// Returns `name` in the folder `relative` of a stage, relative to the
/// staged folder (empty `relative`: the staged folder itself).
std::string StagedRelative(const std::string& relative, const std::string& name);

/// Copies the file `name` into `stage` from `source` (its path in the kit
/// folder) or, when not null, through `sourceHeld`, the handle that holds
/// it already, and hashes the copy through the handle that keeps it. Returns
/// None when it is there and matches its line in `seal`; FileUnlisted,
/// FileMissing, FileUnreadable or FileChanged for the file; FileListedTwice
/// when it is a file staged already under another of its names (its short
/// name, a hard link); NotStaged when the copy could not be written into
/// the staged folder.
SealVerdict StageListedFile(const KitSeal& seal, StagedKit& stage, const std::string& name,
                            const std::string& source, void* sourceHeld);

/// Returns the folder the staged folders go into, from `known`, the
/// machine's program-data folder as the platform's own call gives it: a
/// drive's full path, without a closing backslash; none for anything else
/// (empty, relative, a share, the "\\?\" form).
std::optional<std::wstring> StageParent(std::wstring_view known);

/// Returns whether `final`, the path of the folder a handle holds as the
/// platform resolves it (GetFinalPathNameByHandle, "\\?\C:\..."), is the
/// folder `made`, the path it was made at, letter case aside: no link on
/// the way, so that every later open of `made` reaches the held folder.
bool NamesHeldFolder(std::wstring_view made, std::wstring_view final);

/// Returns whether a stage with `room` bytes free (none: the platform did
/// not say) may go on to the query; `afterQuery` says whether the query has
/// run.
bool RoomEnough(std::optional<std::uint64_t> room, bool afterQuery);

/// What became of bringing the report back to the kit folder.
enum class ReportBack {
  Back,         ///< 1.log in the kit folder is this pass's report, whole
  NoReport,     ///< the query left none, or an empty one: the kit keeps its own
  NotWritable,  ///< the kit folder can't be written: it keeps what it had
  NamesTaken,   ///< every name beside 1.log was taken
  NotCopied,    ///< the report could not be copied whole
  NotReplaced,  ///< 1.log could not be replaced: it stays as it was
};

/// Returns the name beside 1.log that the report is written to first, for
/// the pass whose staged folder is `stage` and the `attempt`th try.
std::string ReportBesideName(const StagedKit& stage, unsigned attempt);

/// Puts the report the flasher left in `stage` into the kit folder as 1.log,
/// whole or not at all: written beside it under a name of its own first (a
/// name that is taken is passed over for the next), then moved over it, so
/// that a link planted at 1.log is replaced, never followed; a read-only
/// 1.log is made writable for that, and read-only again when it stays. An
/// empty report never replaces the kit's. Nothing is left beside it.
ReportBack BringReportBack(const StagedKit& stage);

/// Brings what else the flasher left in `stage` (files, and folders with
/// what they hold) back to the kit folder as it would have stood there:
/// never the staged files, the report or the stage's TEMP, never over a
/// file of the kit, and never a link. Returns how many files came back.
std::size_t BringLeftoversBack(const StagedKit& stage);

// ---- Platform operations (stage_win32.cpp; a stand-in on the host) ---------

/// What became of copying one file into the staged folder.
enum class StageCopy {
  Copied,           ///< the copy is there, held
  SourceMissing,    ///< nothing stands at the source's path
  SourceUnreadable, ///< the source is there but can't be opened or read whole
  NotWritten,       ///< the copy could not be made, written or held in the staged folder
};

/// What becomes of one attempt at a name for the staged folder.
enum class StageName {
  Take,     ///< the folder was made anew under it, and held
  TryNext,  ///< a folder or file stands there: the next attempt's name
  GiveUp,   ///< no folder can be made, or every attempt's name was taken
};

/// The attempts MakeStage has at a fresh name.
inline constexpr unsigned StageNameAttempts = 16;

/// Returns what MakeStage does after its `attempt`th try (from 0) at a
/// name, whose making ended with `error`, the platform's error (0: made and
/// held): what stands at a name, left by a killed pass or made by anyone,
/// is never taken for the new folder.
StageName NextStageName(std::uint32_t error, unsigned attempt);

/// Makes a new folder for this pass in the machine's program-data folder,
/// as the platform's own call gives it (StageParent: never a variable),
/// under a name no folder had (one a killed pass left is never taken), with
/// a protected DACL that lets only the system and administrators write it,
/// holds it open without sharing delete, and makes its TEMP folder in it.
/// Holds the kit folder `workDir` too, for what comes back to it. Returns
/// false, `stage` empty, when no such folder can be made, when its path
/// reaches it through a link (NamesHeldFolder) or has no exact ANSI
/// spelling.
bool MakeStage(StagedKit& stage, const std::string& workDir);

/// What a copy does after one read of a block.
enum class CopyStep {
  Continue,    ///< bytes came: write them and read on
  Done,        ///< the file's end: every byte is copied
  ReadFailed,  ///< the read failed: the copy is not whole
};

/// Returns what a copy does after a read that returned `readOk` with
/// `error`, the platform's error when it failed, and `read` bytes: only a
/// read that brings nothing, or tells the file's end, ends it; a failed
/// read is never taken for the end, and a short one is not the end.
CopyStep NextCopyStep(bool readOk, std::uint32_t error, std::uint32_t read);

/// Copies the file at `source`, or read through `sourceHeld` when not null,
/// to `name` in `stage` and holds the copy, read-only and shared with
/// readers only, in `held`; `identity` is the source's, when the platform
/// says. Returns what became of it; `held` is null unless Copied.
StageCopy CopyIntoStage(StagedKit& stage, const std::string& name, const std::string& source, void* sourceHeld,
                        void*& held, std::optional<FileIdentity>& identity);

/// Returns the bytes free on the staged folder's drive for this process;
/// none when the platform does not say.
std::optional<std::uint64_t> StageRoom(const StagedKit& stage);

/// Returns the size of the file `relative` in the staged folder (no link);
/// none when there is no such file.
std::optional<std::uint64_t> StagedFileSize(const StagedKit& stage, const std::string& relative);

/// What stands in a folder of the stage.
enum class EntryKind { File, Folder, Link, Unnamed };

/// One entry of a folder of the stage.
struct StagedEntry {
  std::string Name;  ///< exactly in ANSI; empty for Unnamed (a name the ANSI calls can't spell)
  EntryKind Kind = EntryKind::File;
};

/// Returns the entries of the folder `relative` of the staged folder (empty:
/// the staged folder itself), "." and ".." left out.
std::vector<StagedEntry> ListStaged(const StagedKit& stage, const std::string& relative);

/// What became of making a file or folder in a folder of the kit.
enum class KitMade {
  Made,     ///< made, or for a folder, a folder (no link) that stood there, now open
  Taken,    ///< something stands at that name already
  Refused,  ///< the folder can't be written
};

/// Returns what became of making a file or folder in the kit, from
/// `status`, the platform's status for it (an NTSTATUS), and `link`, whether
/// what it made or opened is a link: one that stands there already, a link
/// above all, is never written through.
KitMade KitMadeFrom(std::uint32_t status, bool link);

/// Makes the new file (or folder, when `folder`) `name` in the kit folder
/// held as `parent`, by that handle and never through a path, and holds it
/// in `made`. Returns what became of it; `made` is null unless Made.
KitMade MakeInKit(void* parent, const std::string& name, bool folder, void*& made);

/// Copies every byte of the staged file `relative` into the kit file
/// `file`, opened by MakeInKit. Returns whether it was copied whole.
bool CopyStagedInto(const StagedKit& stage, const std::string& relative, void* file);

/// Deletes the kit file `file` that MakeInKit made, through its handle, and
/// lets it go.
void DiscardKitFile(void* file);

/// Lets go of what MakeInKit made and keeps it.
void CloseKitFile(void* made);

/// What stands at the name that the report replaces.
enum class KitTarget {
  Absent,      ///< nothing
  Writable,    ///< a file, or a link, that a move may replace
  MadeWritable,///< a read-only file, made writable to be replaced
  Refused,     ///< a folder, or a read-only file that can't be made writable
};

/// Readies `name` in the kit folder held as `parent` to be replaced: clears
/// its read-only attribute where it has one (through a handle to it, never
/// to a link's target). Returns what stands there.
KitTarget ReadyKitTarget(void* parent, const std::string& name);

/// Makes `name` in the kit folder held as `parent` read-only again.
void RestoreReadOnly(void* parent, const std::string& name);

/// Moves the kit file `file` that MakeInKit made over `name` in the kit
/// folder held as `parent`, replacing what stands there. Returns whether it
/// was moved; `file` stays open, the caller's to close or discard.
bool ReplaceInKit(void* file, void* parent, const std::string& name);

/// What became of changing one entry of the staged folder.
enum class StagedChange {
  Done,       ///< changed: its read-only attribute cleared (or it had none), or it is gone
  Failed,     ///< it stands as it was: held open, a folder not yet empty
  Elsewhere,  ///< its path reaches something else (a link the platform follows): left untouched
};

/// Returns whether what a handle opened on a staged entry holds, a folder
/// or not (`folder`), a link or not (`link`), is the entry as it was listed,
/// as `kind`: what does not match is no entry of that listing to change.
bool HoldsAsListed(EntryKind kind, bool folder, bool link);

/// How many times the staged folder's removal is tried while something in
/// it is still held: a flasher that has ended may have its program file and
/// its libraries mapped for a moment after the wait for it returned.
inline constexpr unsigned StageRemovalAttempts = 250;

/// The pause, in milliseconds, between two tries of that removal.
inline constexpr unsigned StageRemovalPauseMs = 20;

/// Removes the staged folder of `stage`, every handle on it let go of
/// already, with whatever the flasher left in it: each folder's files and
/// links before the folder, the folders from the deepest up, a file made
/// writable first, a link removed itself and never followed or listed
/// into. A name the ANSI calls can't spell, what lies beyond the leftovers'
/// bounds and what a path reaches elsewhere are left, and the folders that
/// hold them with them. Tried again while something is held, up to
/// StageRemovalAttempts times. Returns whether the staged folder is gone.
bool RemoveStagedFolder(const StagedKit& stage);

/// Closes every staged file, the kit folder and the staged folder held in
/// `stage`, in that order, its path kept. Returns whether that path still
/// named the folder held, no link on the way, just before it was let go.
bool LetGoOfStage(StagedKit& stage);

/// Clears the read-only attribute of the staged entry `relative`, through a
/// handle to the entry itself, never to a link's target. Returns Done when
/// it has none now, Elsewhere when the path reaches another entry.
StagedChange ClearStagedReadOnly(const StagedKit& stage, const std::string& relative);

/// Removes the staged entry `relative` (empty: the staged folder itself),
/// listed as `kind`, through a handle to the entry itself: a link is
/// removed, never what it leads to; a folder only when it is empty. Returns
/// Done when it is gone, Elsewhere when the path reaches another entry.
StagedChange RemoveStagedEntry(const StagedKit& stage, const std::string& relative, EntryKind kind);

/// Waits `milliseconds` before the staged folder's removal is tried again.
void PauseStageRemoval(unsigned milliseconds);

/// Closes every staged file, the kit folder and the staged folder
/// (LetGoOfStage), then removes the staged folder (RemoveStagedFolder);
/// nothing when its path no longer named the folder held. Plain logic over
/// the operations above. Leaves `stage` empty.
void RemoveStage(StagedKit& stage);
