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
// The report it leaves there goes back to the kit folder as 1.log when the
// pass ends, and the staged folder is removed.

#include <string>
#include <vector>

#include "seal/seal.h"

/// The report the flasher's query leaves in its working directory.
inline constexpr const char* ReportFileName = "1.log";

/// One listed file copied into the staged folder, held there, shared with
/// readers only, to the end of the pass.
struct StagedFile {
  std::string Name;        ///< its name in the staged folder
  void* Native = nullptr;  ///< the open copy
};

/// The staged kit of one pass.
struct StagedKit {
  std::string Folder;       ///< its full path, exactly in ANSI; empty when no folder was made
  void* Native = nullptr;   ///< the folder held open: it can't be renamed or removed meanwhile
  std::vector<StagedFile> Files;
};

/// Returns the listed files a pass stages before the query, in order: the
/// flasher and the catalogue first, under the names the pass uses, then
/// every other file of `lines` in the list's order, as listed. Images (named
/// "*.rom", letter case aside) are staged one at a time, when the catalogue
/// has chosen one; the report is the query's own and never staged.
std::vector<std::string> FilesStagedBeforeQuery(const std::vector<ManifestLine>& lines);

/// Returns the path of the staged file `name` in `stage`.
std::string StagedPath(const StagedKit& stage, const std::string& name);

/// Copies the file `name` into `stage` from `source` (its path in the kit
/// folder) or, when not null, through `sourceHeld`, the handle that holds
/// it already, and hashes the copy through the handle that keeps it. Returns
/// None when it is there and matches its line in `seal`; FileUnlisted,
/// FileMissing, FileUnreadable or FileChanged for the file; NotStaged when
/// the copy could not be written into the staged folder.
SealVerdict StageListedFile(const KitSeal& seal, StagedKit& stage, const std::string& name,
                            const std::string& source, void* sourceHeld);

// ---- Platform operations (stage_win32.cpp; a stand-in on the host) ---------

/// What became of copying one file into the staged folder.
enum class StageCopy {
  Copied,           ///< the copy is there, held
  SourceMissing,    ///< nothing stands at the source's path
  SourceUnreadable, ///< the source is there but can't be opened or read whole
  NotWritten,       ///< the copy could not be made, written or held in the staged folder
};

/// Makes a new folder for this pass under the machine's program-data folder,
/// under a name no folder had (one a killed pass left is never taken), with
/// a protected DACL that lets only the system and administrators write it,
/// and holds it open without sharing delete. Returns false, `stage` empty,
/// when no such folder can be made or its path has no exact ANSI spelling.
bool MakeStage(StagedKit& stage);

/// Copies the file at `source`, or read through `sourceHeld` when not null,
/// to `name` in `stage` and holds the copy, read-only and shared with
/// readers only, in `held`. Returns what became of it; `held` is null unless
/// Copied.
StageCopy CopyIntoStage(StagedKit& stage, const std::string& name, const std::string& source, void* sourceHeld,
                        void*& held);

/// Puts the report the flasher left in `stage`, if any, into the kit folder
/// `workDir` as 1.log: written beside it under a name of its own first, then
/// moved over it, so that a link planted at 1.log is replaced, never
/// followed. A kit folder that can't be written keeps what it had.
void CopyReportBack(const StagedKit& stage, const std::string& workDir);

/// Closes every staged file and the folder, and removes the folder with
/// whatever the flasher left in it. Leaves `stage` empty.
void RemoveStage(StagedKit& stage);
