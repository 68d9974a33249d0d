#include "app/one_pass.h"

#include <gtest/gtest.h>

namespace {

TEST(OnePass, TheFolderGuardStopsOnlyForAnothersLockTheMachineGuardForAnyFailure) {
  // The codes as the platform gives them, not the header's names for them:
  // a wrong name there must fail here.
  constexpr unsigned long Success = 0, NotFound = 2, PathNotFound = 3, AccessDenied = 5, InvalidHandle = 6,
                          NoMemory = 8, LockViolation = 33, NotSupported = 50, InvalidName = 123,
                          AlreadyExists = 183, NoSystemResources = 1450, SharingViolation = 32;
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
      // A sealed kit's pass holds its catalogue with writers shut out: a
      // second pass can't even open it, on this machine or another.
      {"a catalogue held without sharing", GuardOutcome::Busy, false, false, SharingViolation},
      // Only another's lock is Busy: a refusal of the lock call itself is
      // the medium's, not another pass's.
      {"a lock the medium refuses", GuardOutcome::Unavailable, true, false, AccessDenied},
      {"a lock on a handle the medium rejects", GuardOutcome::Unavailable, true, false, InvalidHandle},
  };
  for (const Case& c : folder) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FolderGuardOutcome(c.opened, c.locked, c.error), c.folder);
  }
  // The byte every pass locks, this build and earlier ones alike: far past
  // any catalogue's end, below 2 GiB. Another offset would let a pass of
  // one build run beside a pass of another.
  EXPECT_EQ(FolderLockOffset, 0x7F000000u);
  struct MachineCase {
    const char* name;
    GuardOutcome machine;
    bool created;
    unsigned long error;
  };
  const MachineCase machine[] = {
      {"made anew", GuardOutcome::Taken, true, Success},
      {"made anew, an earlier call's error left", GuardOutcome::Taken, true, NotFound},
      {"made by another pass", GuardOutcome::Busy, true, AlreadyExists},
      // Every failure to have it keeps the pass out: whatever stands under
      // the name may be another pass's.
      {"held by a pass in another session", GuardOutcome::Busy, false, AccessDenied},
      {"another kind of object under its name", GuardOutcome::Busy, false, InvalidHandle},
      {"a symbolic link under its name", GuardOutcome::Busy, false, PathNotFound},
      {"a name that leads nowhere", GuardOutcome::Busy, false, NotFound},
      {"a name refused", GuardOutcome::Busy, false, InvalidName},
      {"no memory", GuardOutcome::Busy, false, NoMemory},
      {"no resources", GuardOutcome::Busy, false, NoSystemResources},
      {"failed without a code", GuardOutcome::Busy, false, Success},
  };
  for (const MachineCase& c : machine) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MachineGuardOutcome(c.created, c.error), c.machine);
  }
}

}  // namespace
