#pragma once

#include <deque>

#include "flasher/flasher.h"

/// Outcomes the RunCommand stand-in gives, one per call, in order; when none
/// is queued the command starts and ends with exit code 0.
std::deque<CommandOutcome>& CommandOutcomes();
