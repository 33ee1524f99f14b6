#include <gtest/gtest.h>

#include <cmath>

#include "settings/ParameterSet.h"

namespace {

TEST(FocalLengthAtZoom, DefaultTableGivesNoNumber) {
  ResetParameters();
  EXPECT_TRUE(std::isnan(FocalLengthAtZoom(0, 256)));
  EXPECT_TRUE(std::isnan(FocalLengthAtZoom(1, 1000)));
}

TEST(FocalLengthAtZoom, SegmentsAndTheTablesEnds) {
  ResetParameters();
  CameraOptics& c = parameters.camera[1];
  for (int k = 0; k < 5; ++k) {
    c.rel_zoom[k] = 100.0 * (k + 1);
    c.focal_lng[k] = 10.0 * (k + 1);
  }
  const struct {
    int camera, zoom;
    double focal;
    bool clamped;
  } cases[] = {{1, 150, 15, false},
               {1, 200, 20, false},
               {1, 500, 50, false},
               {1, 100, 10, false},
               // Outside the table: its end's focal length, never a line drawn on past it.
               {1, 50, 10, true},
               {1, 600, 50, true},
               {1, 0, 10, true},
               {1, 65535, 50, true},
               {2, 150, 0, false},
               {-1, 150, 0, false}};
  for (const auto& k : cases) {
    bool clamped = !k.clamped;
    EXPECT_DOUBLE_EQ(FocalLengthAtZoom(k.camera, k.zoom, &clamped), k.focal) << k.zoom;
    EXPECT_EQ(clamped, k.clamped) << k.zoom;
  }
}

// The table: 10 mm at 0x100, 500 mm at 0x1000. Zoom 178 drew a line
// to 0.047 mm, and a one-pixel offset went out as 32.767 degrees.
TEST(FocalLengthAtZoom, AZoomBelowTheTableKeepsTheKeysRange) {
  ResetParameters();
  CameraOptics& c = parameters.camera[0];
  const double zooms[] = {0x100, 0x100, 0x100, 0x1000, 0x1000}, focals[] = {10, 10, 10, 500, 500};
  for (int k = 0; k < 5; ++k) c.rel_zoom[k] = zooms[k], c.focal_lng[k] = focals[k];
  EXPECT_DOUBLE_EQ(FocalLengthAtZoom(0, 178), 10);
  EXPECT_DOUBLE_EQ(FocalLengthAtZoom(0, 0xFFFF), 500);
  // A table that itself holds a focal length outside the key's range (set in code) is held to it.
  c.focal_lng[0] = 0.001;
  EXPECT_DOUBLE_EQ(FocalLengthAtZoom(0, 10), kFocalLengthMin);
}

}  // namespace
