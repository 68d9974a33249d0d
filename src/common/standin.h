#pragma once

// Host-side support for the link-time stand-ins of the platform calls. Each
// stand-in appends one line per call to a shared log, "Name(arg, arg)", and
// does by default what the platform does on success; a test sets the
// stand-in's knobs to make a call fail and then asserts the exact calls.

#include <functional>
#include <string>
#include <vector>

/// The calls made to any stand-in since the last ResetStandIns(), in order.
std::vector<std::string>& StandInCalls();

/// Returns the calls of the log that start with `prefix`, in order.
std::vector<std::string> CallsOf(const std::string& prefix);

/// Appends one call to the log.
void RecordCall(std::string call);

/// Clears the log and puts every stand-in back to its defaults.
void ResetStandIns();

/// Registers a function that ResetStandIns() calls to restore one
/// stand-in's defaults. Returns a dummy so it can run as a static initialiser.
bool OnStandInReset(std::function<void()> reset);
