#include "common/message_box.h"
#include "common/message_box_standin.h"
#include "common/standin.h"

std::deque<int>& MessageBoxAnswers() {
  static std::deque<int> answers;
  return answers;
}

bool& SessionSeen() {
  static bool seen = true;
  return seen;
}

[[maybe_unused]] static const bool registered = OnStandInReset([] {
  MessageBoxAnswers().clear();
  SessionSeen() = true;
});

bool SessionCanBeSeen() {
  RecordCall("SessionCanBeSeen()");
  return SessionSeen();
}

int ShowMessageBox(const char* text, const char* caption, unsigned style) {
  RecordCall("MessageBox(" + std::string(text) + ", " + caption + ", " + std::to_string(style) + ")");
  if (MessageBoxAnswers().empty()) return 1;
  int answer = MessageBoxAnswers().front();
  MessageBoxAnswers().pop_front();
  return answer;
}
