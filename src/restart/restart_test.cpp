#include "restart/restart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/message_box.h"
#include "common/message_box_standin.h"
#include "common/standin.h"
#include "restart/restart_standin.h"

namespace {

using Calls = std::vector<std::string>;

const std::string Question =
    "MessageBox(The BIOS will be available after reboot your computer, if you need to reboot?., "
    "Warning, 4)";
const std::string Open = "OpenOwnProcessToken(0x28)";
const std::string Lookup = "LookupPrivilege(SeShutdownPrivilege)";
const std::string Adjust =
    "AdjustTokenPrivilege(own token, count 1, id 0x13:0x0, attributes 0x2)";
const std::string Close = "CloseToken(own token)";
const std::string Restart = "RequestRestart(0x6, 0x0)";

class OfferRestartTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetStandIns(); }
};

TEST_F(OfferRestartTest, AnythingButYesOnlyAsks) {
  // No, and a box that could not be shown.
  for (const int answer : {AnswerNo, 0}) {
    SCOPED_TRACE(answer);
    ResetStandIns();
    MessageBoxAnswers() = {answer};
    OfferRestart();
    EXPECT_EQ(StandInCalls(), Calls{Question});
  }
}

TEST_F(OfferRestartTest, YesEnablesThePrivilegeClosesTheTokenThenRequestsTheRestart) {
  MessageBoxAnswers() = {AnswerYes};
  RestartStandIn().Shutdown = {0x89ABCDEF, -2};
  OfferRestart();
  EXPECT_EQ(StandInCalls(),
            (Calls{Question, Open, Lookup,
                   "AdjustTokenPrivilege(own token, count 1, id 0x89abcdef:0xfffffffe, "
                   "attributes 0x2)",
                   Close, Restart}));
}

TEST_F(OfferRestartTest, AFailedStepSkipsOnlyWhatDependsOnIt) {
  struct Case {
    const char* name;
    bool RestartPlatform::*knob;
    Calls calls;
  };
  const Case cases[] = {
      {"no token: straight to the restart", &RestartPlatform::TokenOpens,
       {Question, Open, Restart}},
      {"no identifier: the token is still closed", &RestartPlatform::PrivilegeFound,
       {Question, Open, Lookup, Close, Restart}},
      {"privilege not enabled", &RestartPlatform::Adjusts,
       {Question, Open, Lookup, Adjust, Close, Restart}},
      {"token not closed", &RestartPlatform::Closes,
       {Question, Open, Lookup, Adjust, Close, Restart}},
      {"restart refused", &RestartPlatform::RestartAccepted,
       {Question, Open, Lookup, Adjust, Close, Restart}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStandIns();
    MessageBoxAnswers() = {AnswerYes};
    RestartStandIn().*c.knob = false;
    OfferRestart();
    EXPECT_EQ(StandInCalls(), c.calls);
  }
}

}  // namespace
