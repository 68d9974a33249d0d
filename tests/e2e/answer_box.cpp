// Answers the updater's message box from inside Wine, for a run in a Wine
// virtual desktop, where the box is no window of the X display that
// xdotool could find: ./run shows the box there, framed and captioned as a
// technician sees it.
//
//   answer-box.exe wait
//       waits until a box captioned "Warning" is shown and makes it the
//       active window (exit code 0), or for 60 s (exit code 1);
//   answer-box.exe <command id>
//       presses the box's button with that id (1 OK, 6 Yes, 7 No) and
//       waits until the box has gone (exit code 0; 1 when there is none).

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

// The message box: a dialog of the system's dialog class.
HWND FindBox() { return FindWindowA("#32770", "Warning"); }

bool WaitFor(bool shown) {
  for (int tick = 0; tick < 600; ++tick) {
    const HWND box = FindBox();
    if ((box != nullptr && IsWindowVisible(box)) == shown) return true;
    Sleep(100);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "wait") == 0) {
    if (!WaitFor(true)) return 1;
    // Shown as the active window it is on a machine with someone at it.
    SetForegroundWindow(FindBox());
    return 0;
  }
  const HWND box = FindBox();
  if (box == nullptr) return 1;
  // As a click on the button does: the box ends with that id.
  const int id = std::atoi(argv[1]);
  PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
  return WaitFor(false) ? 0 : 1;
}
