#pragma once

// Knobs of the host stand-in for the token and restart operations. Every
// operation succeeds by default; each can be made to fail on its own.

#include "restart/restart.h"

struct RestartPlatform {
  bool TokenOpens = true;        ///< OpenOwnProcessToken succeeds
  bool PrivilegeFound = true;    ///< LookupPrivilege succeeds
  bool Adjusts = true;           ///< AdjustTokenPrivilege succeeds
  bool Closes = true;            ///< CloseToken succeeds
  bool RestartAccepted = true;   ///< RequestRestart succeeds
  PrivilegeId Shutdown{0x13, 0}; ///< what LookupPrivilege gives
};

/// The stand-in's settings; put back to the defaults above by ResetStandIns().
RestartPlatform& RestartStandIn();
