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
//       waits until the box has gone (exit code 0; 1 when there is none);
//   answer-box.exe keep <marker>
//       keeps the session's desktop in use until it is ended: once a window
//       can be made on the desktop it creates the marker file, then serves
//       its messages. Wine starts the desktop process with the first
//       program that needs it and ends it soon after the last one has
//       gone, so without a keeper every run of the updater starts it anew
//       and waits at most 10 s for it; under emulation that can run out,
//       and the updater's box then can't be made (MessageBoxA gives -1).

#include <windows.h>

#include <cstdio>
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

// Waits until a window can be made on the desktop, then stays attached to
// it, answering what is sent to it (an end of the session, a broadcast).
int KeepDesktop(const char* marker) {
  HWND window = nullptr;
  for (int tick = 0; tick < 3000 && window == nullptr; ++tick) {
    window = CreateWindowExA(0, "STATIC", "desktop keeper", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) Sleep(100);
  }
  if (window == nullptr) return 1;
  if (FILE* file = std::fopen(marker, "wb")) std::fclose(file);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "keep") == 0) return KeepDesktop(argv[2]);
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
