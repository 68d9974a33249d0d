#pragma once

// Knobs of the seal's platform stand-in: the small files there are, what
// each held file hashes as, and a signature scheme of its own that tests can
// make signatures with.

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "seal/seal.h"
#include "seal/stage.h"

struct SealSettings {
  std::map<std::string, std::string> SmallFiles;  ///< what ReadSmallFile reads, by full path; absent: Missing
  std::map<std::string, SmallFileRead> SmallFileFaults;  ///< a path's read ends so instead
  std::map<const void*, std::string> Held;        ///< the bytes HashOpenFile hashes, by handle
  bool HandlesAreStrings = false;                  ///< a handle not in Held points at a std::string of its bytes
  bool HashFails = false;                          ///< HashOpenFile and HashBytes fail
  bool StageMade = true;                           ///< MakeStage makes its folder
  std::string StageFolder = "C:\\ProgramData\\stage";  ///< the folder MakeStage makes
  std::map<std::string, std::string> KitFiles;     ///< what CopyIntoStage reads at a source path; absent: missing
  std::map<std::string, StageCopy> CopyFaults;     ///< a staged name's copy ends so instead
  std::set<std::string> CopiesDiffer;              ///< staged names whose copy differs from its source
  std::deque<std::string> Staged;                  ///< the bytes of each copy; its held handle points there
  std::map<std::string, FileIdentity> Identities;  ///< a source's identity, by the staged name; absent: not said
  bool KitFolderHeld = true;                       ///< MakeStage holds the kit folder
  std::deque<std::optional<std::uint64_t>> Rooms;  ///< StageRoom's answers in turn; when none are left, plenty
  std::map<std::string, std::string> StagedFiles;  ///< what the flasher left in the stage, by relative path
  std::map<std::string, std::vector<StagedEntry>> Listings;  ///< ListStaged's answer, by relative folder
  std::map<std::string, KitMade> KitMakes;         ///< MakeInKit's answer by name; absent: Made
  std::set<std::string> CopyFailures;              ///< relative paths whose CopyStagedInto fails
  KitTarget Target = KitTarget::Absent;            ///< what ReadyKitTarget finds
  bool ReplaceFails = false;                       ///< ReplaceInKit fails
  bool StageStillNamed = true;                     ///< LetGoOfStage finds the held folder at its path
  std::map<std::string, unsigned> RemovalFailures; ///< how often RemoveStagedEntry fails for a path before it goes
  std::set<std::string> ReachedElsewhere;          ///< staged paths that reach another entry (a link followed)
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
SealSettings& SealFiles();

/// Returns the SHA-256 of `bytes`, computed on the host for tests: the
/// product takes its hashes from the platform.
Digest TestSha256(std::string_view bytes);

/// Returns the signature the VerifySignature stand-in takes as `key`'s over
/// `message`: the message's SHA-256, then the key's first 32 bytes.
SignatureValue StandInSign(const PublicKeyValue& key, std::string_view message);

/// Returns r‖s of `signature` in DER, as openssl writes a signature file:
/// each number without leading zero bytes, with one where its top bit is set.
std::string DerSignature(const SignatureValue& signature);
