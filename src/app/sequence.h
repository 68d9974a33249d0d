#pragma once

// The update sequence: every stage once, in a fixed order, each to its end.

#include <optional>
#include <string>

#include "seal/seal.h"

/// The process exit codes.
inline constexpr int ExitDone = 0;          ///< a pass that got past the scan
inline constexpr int ExitNoDeviceList = 1;  ///< the PCI device list could not be had
inline constexpr int ExitFlashFailed = 2;   ///< the image command failed: nothing was written
inline constexpr int ExitImageDamaged = 3;  ///< the image is missing, broken or misnamed: no flash command ran
inline constexpr int ExitAnotherPass = 4;   ///< another pass or a flasher runs: nothing was done
inline constexpr int ExitSealBroken = 5;    ///< the kit's seal does not hold: no flasher command after it
inline constexpr int ExitNotStaged = 6;     ///< the kit could not be staged: no flasher command after it
/// An image was written on a window station nobody can see: the platform's
/// "a restart is needed" (ERROR_SUCCESS_REBOOT_REQUIRED), which deployment
/// tools turn into a restart of their own.
inline constexpr int ExitRestartNeeded = 3010;

/// Shown when the catalogue names no image for the card's BIOS.
inline constexpr const char* MismatchMessage =
    "Your graphic card of current system don't mach this VBIOS.";
/// Shown when the image command could not be started or ended with an error.
inline constexpr const char* FlashFailedMessage =
    "The VBIOS update failed. Please do not reboot your computer.";
/// Shown when another pass holds the kit folder.
inline constexpr const char* FolderBusyMessage =
    "A VBIOS update is already running from this folder. Please wait for it to finish, "
    "or copy the update kit to this computer and start it there.";
/// Shown when another pass runs on this computer.
inline constexpr const char* MachineBusyMessage =
    "A VBIOS update is already running on this computer. Please wait for it to finish.";

/// Shown when a flasher runs on this computer already: a pass whose updater
/// was ended, or one started by hand.
inline constexpr const char* FlasherBusyMessage =
    "The BIOS of your graphic card is being written by another program right now (nvflash.exe is "
    "running). Please wait until it has finished.";

/// Returns the message shown when the image file `imageFileName` is missing,
/// unreadable, breaks the image rules, or is no plain file of the kit folder.
std::string ImageDamagedMessage(const std::string& imageFileName);

/// Returns the message shown when the kit's seal does not hold, naming the
/// file of `verdict`.
std::string SealBrokenMessage(const SealVerdict& verdict);

/// Returns the message shown when a kit whose seal holds so far could not be
/// staged, naming the file of `verdict` (none: the folder itself), or
/// saying that the stage has no room for the report (NoRoom).
std::string NotStagedMessage(const SealVerdict& verdict);

/// Runs one whole update pass. Returns the process exit code.
int UpdateSequence();

/// Reads the working directory in full, whatever its length, and makes it the
/// working directory of this process and every flasher run. Returns false,
/// with `workDir` empty, when it can't be read. Platform operation.
bool ReadWorkDir(std::string& workDir);

/// Returns the kit maker's public key that this program was built with;
/// none in an unsealed build. Made by the build from KIT_SEAL_KEY; a
/// stand-in on the host.
const std::optional<PublicKeyValue>& BuiltInSealKey();
