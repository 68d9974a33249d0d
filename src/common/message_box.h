#pragma once

// The one way this program speaks to the user: a message box without an
// owner window. The style and answer values are those of the platform.

inline constexpr unsigned MessageStyleOk = 0x0;     // MB_OK
inline constexpr unsigned MessageStyleYesNo = 0x4;  // MB_YESNO
inline constexpr int AnswerYes = 6;                 // IDYES
inline constexpr int AnswerNo = 7;                  // IDNO

/// The caption of every box this program shows.
inline constexpr const char* WarningCaption = "Warning";

/// Returns whether boxes on this process's window station can be seen: a
/// deployment tool runs the program on one that can't (a service's, in
/// session 0), where a box never returns. A station whose flags can't be
/// read counts as one that can be seen.
bool SessionCanBeSeen();

/// Shows a message box with no owner window and waits for the answer.
/// Returns the button pressed (AnswerYes, AnswerNo, 1 for OK), or 0 when the
/// box could not be shown.
int ShowMessageBox(const char* text, const char* caption, unsigned style);
