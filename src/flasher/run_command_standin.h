#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "flasher/flasher.h"

/// Outcomes the RunCommand stand-in gives, one per call, in order; when none
/// is queued the command starts and ends with exit code 0.
std::deque<CommandOutcome>& CommandOutcomes();

/// The path the HoldFlasher stand-in holds: "C:\kit\nvflash.exe" unless a
/// test sets another, empty for no flasher found.
std::string& LocatedFlasher();

/// The bytes of the flasher the HoldFlasher stand-in holds; its handle
/// points here.
std::string& FlasherBytes();

/// The processes the ListProcessNames stand-in lists (none unless a test
/// sets some); none when ProcessListFails.
std::vector<std::string>& RunningProcesses();

/// What each ListProcessNames call in turn finds, before RunningProcesses
/// is used: a list, or nullopt for a list that can't be had.
std::deque<std::optional<std::vector<std::string>>>& ProcessListsInTurn();

/// Makes ListProcessNames fail, as when the list can't be had.
bool& ProcessListFails();

/// The flasher path given to each RunCommand call, in order.
std::vector<std::string>& FlashersRun();
