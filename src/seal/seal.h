#pragma once

// A sealed kit: the kit's maker lists the SHA-256 of every file the updater
// uses in kit.sha256 (manifest.h) and signs that list with a P-256 key
// (kit.sha256.sig, seal_key.h). A sealed build of the updater carries the
// maker's public key and runs only on a kit whose seal holds; an unsealed
// build checks the hashes of a kit that has a list, and runs a kit without
// one as it always did. What is hashed is what is used: each file is hashed
// through the handle that holds it for the rest of the pass.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seal/manifest.h"
#include "seal/seal_key.h"

/// Why a kit's seal does not hold.
enum class SealFault {
  None,
  ListMissing,      ///< no kit.sha256, where a seal is required
  ListUnreadable,   ///< kit.sha256 can't be read, is too long, or a line of it can't be read
  SignatureMissing, ///< no kit.sha256.sig, where a signature is required
  SignatureUnreadable, ///< kit.sha256.sig is there but can't be read
  SignatureBad,     ///< the signature is malformed or not the built-in key's over the list
  FileMissing,      ///< a file the pass uses is listed but not there to be hashed
  FileUnreadable,   ///< a file the pass uses is listed and there, but can't be read
  FileChanged,      ///< a file the pass uses does not match its line
  FileUnlisted,     ///< a file the pass uses has no line
  FileListedTwice,  ///< the list names one file twice, by two of its names (a short name, a hard link)
  NotStaged,        ///< the kit is whole as far as it was read, but could not be staged (stage.h)
  NoRoom,           ///< staged, but the stage's drive has no room for a whole report (stage.h)
};

/// A seal's verdict, and the file it concerns.
struct SealVerdict {
  SealFault Fault = SealFault::None;
  std::string File;  ///< the file the box names; empty for None
};

/// The seal a pass checks its files against: whether there is one to check,
/// and its lines.
struct KitSeal {
  bool Applies = false;            ///< false: an unsealed build and a kit without a list
  std::vector<ManifestLine> Lines;
};

/// What became of checking kit.sha256.sig.
enum class SignatureCheck {
  Good,        ///< the key's signature over the list
  Missing,     ///< no kit.sha256.sig
  Unreadable,  ///< there, but it can't be read
  NotDer,      ///< no DER signature of a P-256 key (longer than one can be, among others)
  NotTheKeys,  ///< a signature, but not the key's over the list
};

/// Checks kit.sha256.sig in the kit folder `folder` as `key`'s signature
/// over `list`, the very bytes of kit.sha256 that were read. Returns what
/// became of it.
SignatureCheck CheckListSignature(const std::string& folder, const PublicKeyValue& key, std::string_view list);

/// Reads the seal of the kit folder `folder` into `seal` (ParseManifest of
/// kit.sha256 in ActiveCodePage()) and, when `key` is given, verifies
/// kit.sha256.sig over the very bytes read. Without a key a kit without a
/// list gets a seal that does not apply, and None. Returns what keeps the
/// kit from being used, naming kit.sha256 or kit.sha256.sig.
SealVerdict OpenSeal(const std::string& folder, const std::optional<PublicKeyValue>& key, KitSeal& seal);

/// Checks the file listed as `name`, held open in `native` (null when it
/// could not be held: missing), against `seal`: hashed from offset 0 to its
/// end through that handle. None when the seal does not apply.
SealVerdict CheckHeldFile(const KitSeal& seal, const std::string& name, void* native);

// ---- Platform operations (seal_win32.cpp; a stand-in on the host) ----------

/// What became of reading a small file whole.
enum class SmallFileRead {
  Read,      ///< `bytes` holds all of it
  Missing,   ///< no file at the path
  TooLarge,  ///< it has more than the limit's bytes: nothing read
  Failed,    ///< there, but it can't be opened or read
};

/// The platform's error codes that tell a file that is not there.
inline constexpr unsigned long ErrorFileNotFound = 2;  // ERROR_FILE_NOT_FOUND
inline constexpr unsigned long ErrorPathNotFound = 3;  // ERROR_PATH_NOT_FOUND

/// Returns what a read became when the file could not be opened, from the
/// platform's `error`: Missing only where nothing stands at the path; a
/// file another program holds, or one this program may not read, is there
/// and Failed, never taken for no file.
SmallFileRead SmallFileOpenFailure(unsigned long error);

/// Returns what a read of a file of `size` bytes becomes under `limit`:
/// TooLarge past it, Read up to it, the limit itself included.
SmallFileRead SmallFileSizeRead(std::uint64_t size, std::size_t limit);

/// Reads the file at `path`, at most `limit` bytes (SmallFileSizeRead), into
/// `bytes`.
SmallFileRead ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes);

/// Hashes the whole content of the open file `native`, read from offset 0
/// in blocks through the handle, into `digest`. Returns false when a read
/// or the platform's hash fails.
bool HashOpenFile(void* native, Digest& digest);

/// Hashes `bytes` into `digest`. Returns false when the platform's hash fails.
bool HashBytes(std::string_view bytes, Digest& digest);

/// Returns whether `signature` is `key`'s ECDSA P-256 signature over the
/// SHA-256 of `message`. False also when the platform can't tell.
bool VerifySignature(const PublicKeyValue& key, std::string_view message, const SignatureValue& signature);
