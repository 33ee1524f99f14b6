// The learned mode without its network: a folder that lacks it, or holds a
// damaged graph, is named once on standard error, the mode takes no target
// (state 5) however often tracking starts, and the other modes track on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Tracker/ModeFactory.h"
#include "Tracker/SiameseNetwork.h"
#include "tests/Tracker/SceneFixture.h"

namespace fs = std::filesystem;

namespace {

using namespace scene;

class LearnedWithoutNetwork : public SceneFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { SetUpScene(2); }

  // A folder for the case: nothing in it, or a damaged backbone beside the vendored head.
  std::string Folder() {
    const fs::path dir = fs::current_path() / GetParam();
    fs::create_directories(dir);
    if (std::string(GetParam()) == "damaged") {
      std::ofstream(dir / kBackboneFile) << "not a graph";
      fs::copy_file(fs::path(ORBIVEX_SOURCE_MODEL_DIR) / kHeadFile, dir / kHeadFile,
                    fs::copy_options::overwrite_existing);
    }
    return dir.string();
  }
};

TEST_P(LearnedWithoutNetwork, NamesItOnceAndTakesNoTarget) {
  parameters.model_folder = Folder();
  step_->Stop();
  step_ = std::make_unique<TrackingStep>(CreateTrackerMode(2));
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(step_->Start(W, H), 0);
  for (int start = 0; start < 3; ++start) {
    commands = TrackerCommands{};  // a start request is raised only while tracking is off
    StartOn(Square(320, 180, 40));
    for (int k = 0; k < 3; ++k) {
      Track(Shot{0, Square(320, 180, 40)});
      EXPECT_EQ(State(), kStopped) << "start " << start << ", frame " << k;
    }
  }
  step_->Stop();
  ASSERT_EQ(step_->Start(W, H), 0);  // a frame of another size starts the mode again: nothing read twice
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("learned mode: "), std::string::npos) << said;
  EXPECT_NE(said.find(parameters.model_folder), std::string::npos) << said;
  EXPECT_EQ(said.find("learned mode: "), said.rfind("learned mode: ")) << "named more than once: " << said;

  // The robust mode, made beside it, tracks the same scene.
  step_->Stop();
  parameters.tracker_mode = 1;
  step_ = std::make_unique<TrackingStep>(CreateTrackerMode(1));
  ASSERT_EQ(step_->Start(W, H), 0);
  commands = TrackerCommands{};
  StartOn(Square(320, 180, 40));
  for (int k = 0; k < 3; ++k) Track(Shot{0, Square(320, 180, 40)});
  EXPECT_EQ(State(), kTracking);
}

INSTANTIATE_TEST_SUITE_P(Folders, LearnedWithoutNetwork, ::testing::Values("missing", "damaged"));

}  // namespace
