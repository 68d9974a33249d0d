#pragma once

// Running the outside flasher, nvflash.exe: its four command lines, the
// runner that starts one of them and waits for its end, and the two
// operations the update sequence calls.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "common/path_read.h"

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

/// The flasher file of one pass: where it was found, and the file itself,
/// held open from then on to the end of the pass.
struct FlasherFile {
  std::string Path;        ///< its full path; empty when none was found
  void* Native = nullptr;  ///< the open file; null when none is held
};

/// What stands in one of the places the flasher is looked for.
enum class FlasherPlace {
  Empty,    ///< no nvflash.exe, or the folder was not looked in
  Held,     ///< nvflash.exe, now held open (HoldFlasher)
  Refused,  ///< nvflash.exe, but it can't be held: another program writes or replaces it
};

/// What one of the two places gave: its folder's path, then its flasher.
struct FlasherLook {
  PathRead Folder = PathRead::Failed;          ///< what reading the folder's path gave
  bool Absolute = false;                       ///< whether that path is absolute (IsAbsoluteFolder)
  FlasherPlace Flasher = FlasherPlace::Empty;  ///< what stands there; Empty unless Folder is Exact
};

/// Which file a pass takes as its flasher.
enum class FlasherSource {
  OwnFolder,         ///< the one in the updater's own folder
  WorkingDirectory,  ///< the one in the working directory
  LookFurther,       ///< not known yet: the working directory is to be looked in
  None,              ///< none: the pass runs no flasher
};

/// Returns which flasher a pass takes, from what the updater's own folder
/// gave and what the working directory gave, nullopt while it has not been
/// looked in. It runs with the updater's administrator rights, so only the
/// first two places of the platform's own search order count, never the
/// system folders or PATH: the updater's folder's flasher when that folder
/// was read exactly, is absolute and holds one that could be held;
/// LookFurther when it holds none, can't be read or is not absolute (it
/// would be resolved against the working directory and name a third
/// folder); then the working directory's when it was read exactly, is
/// absolute and its flasher could be held. None when a folder has no exact
/// ANSI spelling (the platform would start a look-alike in another folder),
/// and when the flasher the platform would start can't be held: the next
/// place's copy is never taken for it.
FlasherSource ChooseFlasher(const FlasherLook& ownFolder, const std::optional<FlasherLook>& workingDirectory);

/// Locates the flasher for this pass as ChooseFlasher chooses it and holds
/// it in `held`: open for reading, shared with readers only, so that nobody
/// can write, replace, rename or delete it while the pass runs, and every
/// command starts the very file that was found. Returns false, holding
/// nothing and with an empty path, when none is chosen. Platform operation.
bool HoldFlasher(FlasherFile& held);

/// Releases the flasher file if it is held. Platform operation.
void ReleaseFlasher(FlasherFile& held);

/// Where a flasher command runs, and what it is given.
struct RunPlace {
  std::string Directory;  ///< its working directory; empty: this process's
  /// A folder that only administrators can write, for the flasher's TEMP
  /// and TMP, which then also gets a PATH of the system's own folders
  /// (ConfinedEnvironment); empty: this process's environment as it is.
  std::string Temp;
};

/// Returns the environment block `block` (each "NAME=value" ended by a NUL,
/// the whole by one more) with PATH set to `path` and TEMP and TMP to
/// `temp`, names compared letter case aside, every other variable as it is
/// and where it was; the three in the platform's order (by name, letter
/// case aside), each before the first name that sorts after it. An elevated
/// program's environment is partly its user's: the user's own PATH is
/// appended to the system's and names folders the user writes, and the
/// user's TEMP is the user's. The loader looks through PATH for a library
/// named by its bare name, and a flasher unpacks its helpers into TEMP.
std::wstring ConfinedEnvironment(std::wstring_view block, std::wstring_view path, std::wstring_view temp);

/// Runs one command line to its end with the flasher at `flasher`, the path
/// HoldFlasher gave or its staged copy's, in `place`, waited for without a
/// time limit. Returns whether it started and, if so, its exit code; a
/// flasher whose confined environment can't be made is not started.
/// Platform operation.
CommandOutcome RunCommand(const std::string& flasher, const std::string& commandLine, const RunPlace& place = {});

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

/// What became of the image and the commands around it.
enum class FlashOutcome {
  Written,         ///< the image command started and ended with exit code 0
  Failed,          ///< it could not be started, or ended with another code
  FlasherRunning,  ///< another flasher ran: the image, or -w after it, was not run
};

/// Runs the flasher's query for `bridgeFound` to its end with `flasher` in
/// `place` (as RunCommand takes them), unless a flasher runs on this machine
/// already. Returns false, having run nothing, when one does.
bool RunQuery(const std::string& flasher, bool bridgeFound, const RunPlace& place = {});

/// Runs PreImage, Image and PostImage with `flasher` in `place` (as
/// RunCommand takes them) in that order, each to
/// its end, looking for a running flasher before each: never two flashers
/// at once. One found before PreImage: nothing runs. One found before Image:
/// the image is not written, and PostImage still runs unless one is found
/// before it too. PostImage otherwise runs whatever became of the image.
/// Returns Written when the Image command started and ended with exit code 0
/// and no command was left out; Failed when it ran and did not so; else,
/// a command having been left out, FlasherRunning.
FlashOutcome FlashImage(const std::string& flasher, std::string_view imageFileName, bool bridgeFound,
                        const RunPlace& place = {});

/// Reads the image file name of every process running on this machine into
/// `names`, as the platform's process list gives it. Returns false when the
/// list can't be had. Platform operation.
bool ListProcessNames(std::vector<std::string>& names);
