#include "restart/restart_standin.h"

#include <cstdio>
#include <string>

#include "common/standin.h"

namespace {

int ownToken;

// Names the token a call was given: the one the stand-in opened, or another.
std::string TokenName(const ProcessToken& token) {
  return token.Native == &ownToken ? "own token" : "unknown token";
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

RestartPlatform& RestartStandIn() {
  static RestartPlatform platform;
  return platform;
}

[[maybe_unused]] static const bool registered =
    OnStandInReset([] { RestartStandIn() = RestartPlatform{}; });

bool OpenOwnProcessToken(std::uint32_t access, ProcessToken& token) {
  RecordCall("OpenOwnProcessToken(" + Hex(access) + ")");
  if (!RestartStandIn().TokenOpens) return false;
  token.Native = &ownToken;
  return true;
}

bool LookupPrivilege(const char* name, PrivilegeId& id) {
  RecordCall("LookupPrivilege(" + std::string(name) + ")");
  if (!RestartStandIn().PrivilegeFound) return false;
  id = RestartStandIn().Shutdown;
  return true;
}

bool AdjustTokenPrivilege(const ProcessToken& token, const PrivilegeRecord& record) {
  const std::string id =
      Hex(record.Id.LowPart) + ":" + Hex(static_cast<std::uint32_t>(record.Id.HighPart));
  RecordCall("AdjustTokenPrivilege(" + TokenName(token) + ", count " +
             std::to_string(record.Count) + ", id " + id + ", attributes " +
             Hex(record.Attributes) + ")");
  return RestartStandIn().Adjusts;
}

bool CloseToken(ProcessToken& token) {
  RecordCall("CloseToken(" + TokenName(token) + ")");
  token.Native = nullptr;
  return RestartStandIn().Closes;
}

bool RequestRestart(std::uint32_t flags, std::uint32_t reason) {
  RecordCall("RequestRestart(" + Hex(flags) + ", " + Hex(reason) + ")");
  return RestartStandIn().RestartAccepted;
}
