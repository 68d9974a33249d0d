#include "app/one_pass.h"

GuardOutcome FolderGuardOutcome(bool opened, bool locked, unsigned long error) {
  // A catalogue open elsewhere without sharing is held by a sealed kit's
  // pass, or by someone writing it: either way not one to read now.
  if (!opened) return error == ErrorSharingViolation ? GuardOutcome::Busy : GuardOutcome::Unavailable;
  if (locked) return GuardOutcome::Taken;
  return error == ErrorLockViolation ? GuardOutcome::Busy : GuardOutcome::Unavailable;
}

GuardOutcome MachineGuardOutcome(bool created, unsigned long error) {
  // A mutex that exists already is handed out with ERROR_ALREADY_EXISTS.
  // Every failure is Busy too: one made by an elevated pass in another
  // session may refuse this one (ERROR_ACCESS_DENIED), another kind of
  // object under the name gives ERROR_INVALID_HANDLE, a symbolic link there
  // whatever its target gives, and whoever made any of them can't be told
  // from a pass. Two kits flashing one card at once is the worse outcome.
  if (created) return error == ErrorAlreadyExists ? GuardOutcome::Busy : GuardOutcome::Taken;
  return GuardOutcome::Busy;
}
