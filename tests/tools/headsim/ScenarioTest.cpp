/*
 * Feeds scenario texts to ParseScenario and checks the steps or the error that come back. The good
 * text is out of order and carries comments and a blank line, so sorting and line counting are
 * tested together with the commands. Each bad text holds one mistake, and its error must begin
 * with the number of the line.
 */
#include <gtest/gtest.h>

#include "tools/headsim/Scenario.h"

namespace {

TEST(Scenario, ParsesEveryCommandInTimeOrder) {
  std::vector<ScenarioStep> steps;
  std::string error;
  ASSERT_TRUE(
      ParseScenario("# a run\n"
                    "2000 target 400 300   # move\n"
                    "500 start\n"
                    "2100 aim 20 -28\n"
                    "\n"
                    "2500 rates -10 0\n3000 grow\n3100 shrink\n3200 lock on\n3300 mode 2\n"
                    "4000 zoom 1 4096\n4500 camera 2\n5000 report\n5500 drop 2000\n"
                    "6000 expect status tracking\n6000 expect offset -10 -10 3\n6000 expect half 10 10\n"
                    "6000 expect reports 20\n9000 stop\n10000 close\n",
                    steps, error))
      << error;
  ASSERT_EQ(steps.size(), 18u);
  EXPECT_EQ(steps[0].verb, ScenarioVerb::Start);
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[1].values, (std::vector<int>{400, 300}));
  EXPECT_EQ(steps[2].verb, ScenarioVerb::Aim);
  EXPECT_EQ(steps[2].values, (std::vector<int>{20, -28}));
  EXPECT_EQ(steps[3].values, (std::vector<int>{-10, 0}));
  EXPECT_EQ(steps[6].values, (std::vector<int>{1}));
  EXPECT_EQ(steps[12].what, "status");
  // The state's word is stored as a number, with 1 for tracking.
  EXPECT_EQ(steps[12].values, (std::vector<int>{1}));
  EXPECT_EQ(steps[17].verb, ScenarioVerb::Close);
}

TEST(Scenario, BadLinesAreNamed) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"abc start", "line 1: a time in milliseconds must come first"},
      {"10", "line 1: a command must follow the time"},
      {"\n10 jump", "line 2: unknown command 'jump'"},
      {"10 target 1", "line 1: 'target' takes 2 argument(s)"},
      {"10 target 1 x", "line 1: 'x' is not a whole number"},
      {"10 camera 3", "line 1: camera takes 1 or 2"},
      {"10 expect status flying", "line 1: unknown state 'flying'"},
      {"10 expect speed 3", "line 1: expect takes status, offset, half, reports or fresh"},
      {"10 rates 40000 0", "line 1: values must fit 16 bits"},
  };
  for (const auto& c : cases) {
    std::vector<ScenarioStep> steps;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, steps, error)) << c.text;
    // Finding the message at position 0 means that the error starts with it; the text behind it is
    // left open.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

}  // namespace
