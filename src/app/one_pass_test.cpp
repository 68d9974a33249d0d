#include "app/one_pass.h"

#include <gtest/gtest.h>

namespace {

TEST(OnePass, OnlyAGuardAnotherHoldsStopsThePass) {
  constexpr unsigned long Success = 0, NotFound = 2, NotSupported = 50, InvalidName = 123;
  struct Case {
    const char* name;
    GuardOutcome folder;
    bool opened, locked;
    unsigned long error;
  };
  const Case folder[] = {
      {"locked", GuardOutcome::Taken, true, true, Success},
      {"locked by another pass", GuardOutcome::Busy, true, false, ErrorLockViolation},
      {"no catalogue", GuardOutcome::Unavailable, false, false, NotFound},
      {"a file system without locks", GuardOutcome::Unavailable, true, false, NotSupported},
      {"no catalogue, whatever the error says", GuardOutcome::Unavailable, false, false, ErrorLockViolation},
  };
  for (const Case& c : folder) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderGuardOutcome(c.opened, c.locked, c.error), c.folder);
  }
  struct MachineCase {
    const char* name;
    GuardOutcome machine;
    bool created;
    unsigned long error;
  };
  const MachineCase machine[] = {
      {"made anew", GuardOutcome::Taken, true, Success},
      {"made by another pass", GuardOutcome::Busy, true, ErrorAlreadyExists},
      {"held by a pass in another session", GuardOutcome::Busy, false, ErrorAccessDenied},
      {"can't be made", GuardOutcome::Unavailable, false, InvalidName},
  };
  for (const MachineCase& c : machine) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MachineGuardOutcome(c.created, c.error), c.machine);
  }
}

}  // namespace
