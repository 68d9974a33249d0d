#pragma once

// Running the outside flasher, nvflash.exe: its four command lines, the
// runner that starts one of them and waits for its end, and the two
// operations the update sequence calls.

#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"

/// The flasher's file name: in the kit folder, and in the list of running
/// processes.
inline constexpr const char* FlasherFileName = "nvflash.exe";

/// The four command lines given to the flasher.
enum class FlasherCommand { Query, PreImage, Image, PostImage };

/// What became of one flasher run.
struct CommandOutcome {
  bool Started = false;        ///< the child process was started
  unsigned long ExitCode = 0;  ///< its exit code; meaningful only when Started
};

/// Returns `argument`, text in `codePage`, as it must stand in a Windows
/// command line to be read back as exactly one argument: unchanged when it
/// is not empty and holds no blank, tab or double quote, otherwise in double
/// quotes with inner quotes escaped and the backslashes before any quote
/// doubled. The second byte of a double-byte character is never taken for
/// a backslash.
std::string QuoteArgument(std::string_view argument, const CodePage& codePage);

/// Returns the command line of `command` in its bridge variant when
/// `bridgeFound`; `imageFileName` is used by FlasherCommand::Image only and
/// goes into the line in full, quoted where needed by the characters of the
/// process's ANSI code page.
std::string ComposeCommandLine(FlasherCommand command, bool bridgeFound,
                               std::string_view imageFileName = {});

/// Returns the full path of the flasher for this pass: nvflash.exe in the
/// updater's own folder when that folder is an absolute path and holds it,
/// else in the working directory, nowhere else; empty when neither holds it.
/// Platform operation.
std::string LocateFlasher();

/// Runs one command line to its end with the flasher at `flasher`, the path
/// LocateFlasher gave: the child inherits the working directory and is waited
/// for without a time limit. Returns whether it started and, if so, its exit
/// code. Platform operation.
CommandOutcome RunCommand(const std::string& flasher, const std::string& commandLine);

/// Runs the flasher's query for `bridgeFound` to its end with `flasher`.
void RunQuery(const std::string& flasher, bool bridgeFound);

/// Runs PreImage, Image and PostImage with `flasher` in that order, each to
/// its end, all three always attempted. Returns true only when the Image
/// command started and ended with exit code 0, that is when the image was
/// written.
bool FlashImage(const std::string& flasher, std::string_view imageFileName, bool bridgeFound);

/// Whether a flasher runs on this machine.
enum class FlasherActivity {
  None,     ///< no process of the list is a flasher
  Running,  ///< one is: its card must not get a second flasher
  Unknown,  ///< the list of running processes can't be had
};

/// Returns whether one of `processNames`, the image file names of running
/// processes (a bare name, or a path whose last part is the name), is
/// FlasherFileName, compared as Windows compares file names: letter case
/// aside, in whatever folder it was started from.
bool AnyIsFlasher(const std::vector<std::string>& processNames);

/// Returns whether a flasher runs on this machine now, whoever started it: a
/// pass whose updater was ended while its flasher still writes, or a
/// technician at a console.
FlasherActivity FindRunningFlasher();

/// Reads the image file name of every process running on this machine into
/// `names`, as the platform's process list gives it. Returns false when the
/// list can't be had. Platform operation.
bool ListProcessNames(std::vector<std::string>& names);
