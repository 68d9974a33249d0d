/*
 * Keeps the shared call log and the reset functions in function-local statics, so static
 * initialisers in other files can register before main().
 */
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
