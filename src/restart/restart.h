#pragma once

// The last stage of a pass that wrote an image: the restart question, and on
// Yes the shutdown privilege and a forced restart of the machine.

#include <cstdint>

/// Asks whether to restart now; on Yes enables the shutdown privilege and
/// requests a forced restart. Returns once the answer is handled.
void OfferRestart();

/// Enables the shutdown privilege in the process's own token, where the
/// account holds it. Returns nothing: a token or privilege that can't be had
/// only skips the rest, and the outcome is not examined.
void EnableShutdownPrivilege();

/// The question put to the user.
inline constexpr const char* RestartQuestion =
    "The BIOS will be available after reboot your computer, if you need to reboot?.";

/// Access asked for on the own token: TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY.
inline constexpr std::uint32_t TokenAdjustAndQuery = 0x28;
/// The name of the privilege a restart needs.
inline constexpr const char* ShutdownPrivilegeName = "SeShutdownPrivilege";
/// A privilege's attributes when enabled: SE_PRIVILEGE_ENABLED.
inline constexpr std::uint32_t PrivilegeEnabled = 0x2;
/// The restart request: EWX_REBOOT | EWX_FORCE, applications are not asked.
inline constexpr std::uint32_t ForcedRestart = 0x6;

// ---- Platform operations (restart_win32.cpp; a stand-in on the host) ------

/// The platform's handle of an access token; opaque to the logic.
struct ProcessToken {
  void* Native = nullptr;
};

/// A privilege's locally unique identifier (LUID).
struct PrivilegeId {
  std::uint32_t LowPart = 0;
  std::int32_t HighPart = 0;
};

/// A set of one privilege to adjust (TOKEN_PRIVILEGES with one entry).
struct PrivilegeRecord {
  std::uint32_t Count = 0;
  PrivilegeId Id;
  std::uint32_t Attributes = 0;
};

/// Opens the own process's access token with `access`. Returns false when it
/// can't be opened.
bool OpenOwnProcessToken(std::uint32_t access, ProcessToken& token);

/// Looks up the identifier of privilege `name` on the local system. Returns
/// false when it can't be looked up.
bool LookupPrivilege(const char* name, PrivilegeId& id);

/// Applies `record` to `token`, asking for no previous state. Returns the
/// platform's verdict, which the caller may ignore.
bool AdjustTokenPrivilege(const ProcessToken& token, const PrivilegeRecord& record);

/// Closes `token`. Returns the platform's verdict, which the caller may ignore.
bool CloseToken(ProcessToken& token);

/// Requests that the machine end its session with `flags` and `reason`; the
/// platform starts it and returns at once. Returns the platform's verdict,
/// which the caller may ignore.
bool RequestRestart(std::uint32_t flags, std::uint32_t reason);
