#pragma once

// Running the outside flasher, nvflash.exe: its four command lines, the
// runner that starts one of them and waits for its end, and the two
// operations the update sequence calls.

#include <string>
#include <string_view>

#include "common/code_page.h"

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
