#include "app/one_pass.h"

GuardOutcome FolderGuardOutcome(bool opened, bool locked, unsigned long error) {
  if (!opened) return GuardOutcome::Unavailable;
  if (locked) return GuardOutcome::Taken;
  return error == ErrorLockViolation ? GuardOutcome::Busy : GuardOutcome::Unavailable;
}

GuardOutcome MachineGuardOutcome(bool created, unsigned long error) {
  // A mutex that exists already is handed out with ERROR_ALREADY_EXISTS. One
  // made by an elevated pass in another session may refuse this one even
  // that: it is there all the same. An object of another kind under the
  // name gives ERROR_INVALID_HANDLE: whoever holds it can't be told from a
  // pass.
  if (created) return error == ErrorAlreadyExists ? GuardOutcome::Busy : GuardOutcome::Taken;
  return error == ErrorAccessDenied || error == ErrorInvalidHandle ? GuardOutcome::Busy : GuardOutcome::Unavailable;
}
