#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tools/parampage/ParameterPage.h"

namespace {

// Every key of the table is on the page with its type, default and range as the reader takes them.
TEST(ParameterPage, EveryKeyWithItsTypeDefaultAndRange) {
  std::ostringstream out;
  std::string missing;
  ASSERT_EQ(WriteParameterPage(out, ParameterKeys(), "9.9", missing), 0) << missing;
  const std::string page = out.str();
  for (const ParameterKey& key : ParameterKeys())
    EXPECT_NE(page.find(".B " + std::string(key.name) + "\n"), std::string::npos) << key.name;
  const std::pair<const char*, const char*> facts[] = {
      {"window_height", "(integer, default 20, 2 to 510)"},
      {"alpha", "(real, to a thousandth, default 0.1, 0 to 1)"},
      {"capture_interval_ms", "(integer, default 100, 0 to 10000)"},
      {"sensor_height_mm", "(real, to a thousandth, default 24, 0.1 to 100)"},
      {"CAN_speed", "(integer, no default, any 32\\-bit integer)"},
      {"CAN_device", "(Canlab or Kvaser, default Canlab)"},
      {"data_path", "(text, default empty)"},
  };
  for (const auto& [key, text] : facts)
    EXPECT_NE(page.find(std::string(".B ") + key + "\n" + text + "\n"), std::string::npos) << key;
  EXPECT_NE(page.find(".TH ORBIVEX-PARAMETERS 5 \"\" \"orbivex 9.9\""), std::string::npos);
  EXPECT_NE(page.find("cam_focal_lng[i]"), std::string::npos);
  EXPECT_NE(page.find(".SH EXAMPLE"), std::string::npos);
}

// A key added to the table without a description stops the page, naming it.
TEST(ParameterPage, AKeyWithoutADescriptionIsRefused) {
  std::vector<ParameterKey> keys(ParameterKeys().begin(), ParameterKeys().end());
  keys.push_back({"new_key", &ParameterSet::alpha, ValueKind::Thousandths, true, 1, 0, 2});
  std::ostringstream out;
  std::string missing;
  EXPECT_EQ(WriteParameterPage(out, keys, "9.9", missing), -1);
  EXPECT_EQ(missing, "new_key");
  EXPECT_TRUE(out.str().empty());
}

}  // namespace
