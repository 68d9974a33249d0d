#include "restart/restart.h"

#include "common/message_box.h"

void EnableShutdownPrivilege() {
  ProcessToken token;
  if (!OpenOwnProcessToken(TokenAdjustAndQuery, token)) return;
  // Without the identifier there is nothing to enable, but the token that
  // was opened is still closed.
  PrivilegeId id;
  if (LookupPrivilege(ShutdownPrivilegeName, id)) {
    PrivilegeRecord record;
    record.Count = 1;
    record.Id = id;
    record.Attributes = PrivilegeEnabled;
    AdjustTokenPrivilege(token, record);
  }
  CloseToken(token);
}

void OfferRestart() {
  // A box that could not be shown (0) counts as No.
  if (ShowMessageBox(RestartQuestion, WarningCaption, MessageStyleYesNo) != AnswerYes) return;
  EnableShutdownPrivilege();
  // Asked for even when the privilege could not be enabled: the platform then
  // refuses, and the pass ends as after No.
  RequestRestart(ForcedRestart, 0);
}
