#include "common/standin.h"

#include <utility>

namespace {
std::vector<std::function<void()>>& Resets() {
  static std::vector<std::function<void()>> resets;
  return resets;
}
}  // namespace

std::vector<std::string>& StandInCalls() {
  static std::vector<std::string> calls;
  return calls;
}

std::vector<std::string> CallsOf(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : StandInCalls()) {
    if (call.starts_with(prefix)) found.push_back(call);
  }
  return found;
}

void RecordCall(std::string call) { StandInCalls().push_back(std::move(call)); }

void ResetStandIns() {
  StandInCalls().clear();
  for (auto& reset : Resets()) reset();
}

bool OnStandInReset(std::function<void()> reset) {
  // Applies the defaults at registration too.
  reset();
  Resets().push_back(std::move(reset));
  return true;
}
