/*
 * Shows the box through MessageBoxA, which reads both texts in the process's ANSI code page.
 */
#include "common/message_box.h"

#include <windows.h>

static_assert(MessageStyleOk == MB_OK && MessageStyleYesNo == MB_YESNO);
static_assert(AnswerYes == IDYES && AnswerNo == IDNO);

int ShowMessageBox(const char* text, const char* caption, unsigned style) {
  return MessageBoxA(nullptr, text, caption, style);
}
