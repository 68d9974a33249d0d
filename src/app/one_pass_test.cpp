#include "app/one_pass.h"

#include <gtest/gtest.h>

namespace {

TEST(OnePass, OnlyAGuardAnotherHoldsStopsThePass) {
  // The codes as the platform gives them, not the header's names for them:
  // a wrong name there must fail here.
  constexpr unsigned long Success = 0, NotFound = 2, AccessDenied = 5, InvalidHandle = 6, LockViolation = 33,
                          NotSupported = 50, InvalidName = 123, AlreadyExists = 183;
  struct Case {
    const char* name;
    GuardOutcome folder;
    bool opened, locked;
    unsigned long error;
  };
  const Case folder[] = {
      {"locked", GuardOutcome::Taken, true, true, Success},
      {"locked by another pass", GuardOutcome::Busy, true, false, LockViolation},
      {"no catalogue", GuardOutcome::Unavailable, false, false, NotFound},
      {"a file system without locks", GuardOutcome::Unavailable, true, false, NotSupported},
      {"no catalogue, whatever the error says", GuardOutcome::Unavailable, false, false, LockViolation},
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
      {"made by another pass", GuardOutcome::Busy, true, AlreadyExists},
      {"held by a pass in another session", GuardOutcome::Busy, false, AccessDenied},
      {"another kind of object under its name", GuardOutcome::Busy, false, InvalidHandle},
      {"can't be made", GuardOutcome::Unavailable, false, InvalidName},
  };
  for (const MachineCase& c : machine) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MachineGuardOutcome(c.created, c.error), c.machine);
  }
}

}  // namespace
