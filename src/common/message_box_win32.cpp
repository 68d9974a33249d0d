#include "common/message_box.h"

#include <windows.h>

static_assert(MessageStyleOk == MB_OK && MessageStyleYesNo == MB_YESNO);
static_assert(AnswerYes == IDYES && AnswerNo == IDNO);

int ShowMessageBox(const char* text, const char* caption, unsigned style) {
  return MessageBoxA(nullptr, text, caption, style);
}

bool SessionCanBeSeen() {
  USEROBJECTFLAGS flags{};
  const HWINSTA station = GetProcessWindowStation();
  if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
    return true;
  }
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}
