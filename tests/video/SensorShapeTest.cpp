#include <gtest/gtest.h>

#include "video/SensorShape.h"

namespace {

TEST(SensorShape, ShapesFarApartAreNamedAndOthersPass) {
  struct Case {
    int width, height;
    double sensorWidth, sensorHeight;
    bool named;
  } const cases[] = {
      {1280, 720, 32, 24, true},     // a 16:9 camera on the default 4:3 sensor
      {1920, 1080, 32, 24, true},    //
      {640, 480, 32, 24, false},     // square pixels, 4:3
      {704, 576, 32, 24, false},     // PAL: 8 % apart, pixels not square
      {1280, 720, 6.4, 3.6, false},  // the sensor set to the camera's
      {480, 640, 32, 24, true},      // a camera on its side
      {0, 720, 32, 24, false},       // no frame yet
      {1280, 720, 0, 24, false},     // no sensor: nothing to compare
  };
  for (const Case& c : cases) {
    const std::string notice = SensorShapeMismatch(c.width, c.height, c.sensorWidth, c.sensorHeight);
    EXPECT_EQ(!notice.empty(), c.named) << c.width << " x " << c.height << ": " << notice;
  }
  const std::string notice = SensorShapeMismatch(1280, 720, 32, 24);
  EXPECT_NE(notice.find("1280 x 720 pixels (1.78:1) but the sensor 32 mm x 24 mm (1.33:1)"), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("0.0250 mm sideways and 0.0333 mm up and down"), std::string::npos) << notice;
  EXPECT_NE(notice.find("sensor_width_mm and sensor_height_mm"), std::string::npos) << notice;
}

}  // namespace
