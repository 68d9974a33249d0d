#pragma once

// One pass at a time. Two things are shared that two passes at once would
// ruin: the card (two flashers writing it at the same time) and the kit
// folder's 1.log (two machines running one folder on a share read each
// other's report, so one may flash the image meant for the other's card).
// Two guards keep a second pass out, each held until the process ends:
// - the kit folder: an exclusive lock on one byte of setup.ini, far beyond
//   any catalogue's end and below 2 GiB, as file servers keep byte-range
//   locks for all their clients; the catalogue's bytes are never locked.
//   The lock is taken on a handle open for writing too wherever the medium
//   allows it: some platforms (Wine between two of its servers) carry only
//   such a lock to other machines;
// - the machine: a named object in the global namespace, seen from every
//   session.
// The catalogue's handle does not share delete: while the pass runs,
// setup.ini can't be renamed, replaced or deleted, so the file that carries
// the lock is the one the lookup reads at its path. It is held so even where
// the medium can't lock.
// A folder guard that can't be had for another reason (no catalogue, a file
// system without locks) lets the pass go on: a platform fault must not stop
// an update that is otherwise sound. The machine guard fails closed: the
// name is this program's own, so whatever keeps a pass from holding it may
// be another pass.

#include <cstdint>
#include <string>

/// What became of taking a guard.
enum class GuardOutcome {
  Taken,        ///< this pass holds it
  Busy,         ///< another pass holds it: this one must not go on
  Unavailable,  ///< it can't be had; the pass goes on without it
};

/// The machine guard's name: a mutex in the global namespace.
inline constexpr const char* MachineGuardName = "Global\\vbios-update.one-pass";

/// Where the kit folder guard's one locked byte lies in setup.ini.
inline constexpr std::uint64_t FolderLockOffset = 0x7F000000;

/// The platform's error codes the guards tell apart.
inline constexpr unsigned long ErrorAccessDenied = 5;     // ERROR_ACCESS_DENIED
inline constexpr unsigned long ErrorInvalidHandle = 6;    // ERROR_INVALID_HANDLE
inline constexpr unsigned long ErrorSharingViolation = 32;  // ERROR_SHARING_VIOLATION
inline constexpr unsigned long ErrorLockViolation = 33;   // ERROR_LOCK_VIOLATION
inline constexpr unsigned long ErrorAlreadyExists = 183;  // ERROR_ALREADY_EXISTS

/// Returns the folder guard's outcome from whether the catalogue was
/// `opened`, whether its byte was `locked`, and the platform's `error` when
/// it was not: only a lock another holds is Busy, and a catalogue that
/// another has open and does not share (a sealed kit's pass holds it so).
GuardOutcome FolderGuardOutcome(bool opened, bool locked, unsigned long error);

/// Returns the machine guard's outcome from whether the mutex handle was
/// `created` and the platform's `error` after the call: Taken only for a
/// mutex made anew; an existing one is Busy, and so is every failure to
/// make or open it (another session's mutex this one may not open, another
/// kind of object or a symbolic link under its name, no resources): such a
/// name can't be told from a pass. Never Unavailable.
GuardOutcome MachineGuardOutcome(bool created, unsigned long error);

/// Whom the folder guard lets write the catalogue while the pass runs.
enum class CatalogueWriters {
  Shared,  ///< editors that write it in place may
  Shut,    ///< nobody may: a sealed kit's catalogue is hashed once and read later
};

/// Takes the kit folder guard on the catalogue at `catalogPath`: opened for
/// reading and writing (nothing is ever written), or for reading alone on a
/// medium that can't be written, sharing read, write as `writers` says, but
/// not delete, and its lock byte locked at once or not at all. Unless Busy,
/// a catalogue that opened stays open, and `held` is its handle (else null);
/// the handle is never closed. Platform operation.
GuardOutcome GuardKitFolder(const std::string& catalogPath, CatalogueWriters writers, void*& held);

/// Takes the machine guard, MachineGuardName. The handle is never closed.
/// Platform operation.
GuardOutcome GuardMachine();
