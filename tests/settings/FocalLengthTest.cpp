/*
 * Checks the focal length derived from a camera's zoom table, inside and beyond its entries.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "settings/ParameterSet.h"

namespace {

TEST(FocalLengthAtZoom, DefaultTableGivesNoNumber) {
  ResetParameters();
  EXPECT_TRUE(std::isnan(FocalLengthAtZoom(0, 256)));
  EXPECT_TRUE(std::isnan(FocalLengthAtZoom(1, 1000)));
}

TEST(FocalLengthAtZoom, SegmentsAndExtrapolation) {
  ResetParameters();
  CameraOptics& c = parameters.camera[1];
  for (int k = 0; k < 5; ++k) {
    // The table runs from 100 with 10 to 500 with 50, so 150 gives 15, while 50 and 600 continue
    // the end segments to 5 and 60.
    c.rel_zoom[k] = 100.0 * (k + 1);
    c.focal_lng[k] = 10.0 * (k + 1);
  }
  const struct {
    int camera, zoom;
    double focal;
  } cases[] = {{1, 150, 15}, {1, 50, 5}, {1, 600, 60}, {1, 200, 20}, {1, 500, 50}, {2, 150, 0}, {-1, 150, 0}};
  for (const auto& k : cases) EXPECT_DOUBLE_EQ(FocalLengthAtZoom(k.camera, k.zoom), k.focal) << k.zoom;
}

}  // namespace
