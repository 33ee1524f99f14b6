#pragma once
// Whether a frame's shape fits the sensor the target angles assume
// (sensor_width_mm x sensor_height_mm): the angles spread the sensor's width
// over the frame's columns and its height over its rows, so a 16:9 frame on
// the default 4:3 sensor makes every vertical angle 4/3 too large. Shapes
// within 10 % of each other pass: a PAL frame of 704 x 576 on a 4:3 sensor
// (8 % apart) has pixels that are not square, as the sensor's own are.
//
//   SensorShapeMismatch(1280, 720, 32, 24) ->
//     "the frame is 1280 x 720 pixels (1.78:1) but the sensor 32 mm x 24 mm (1.33:1): ..."
//   SensorShapeMismatch(704, 576, 32, 24)  -> ""

#include <string>

// Empty when the shapes agree (or a size is not positive), else the notice.
std::string SensorShapeMismatch(int width, int height, double sensorWidthMm, double sensorHeightMm);
