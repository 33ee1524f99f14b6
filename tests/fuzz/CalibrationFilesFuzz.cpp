// Arbitrary bytes as a measurement file and as a calibration file: the
// readers must never crash; a load either sets a usable matrix or fails and
// leaves the matrix alone.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/CalibrationModel.h"
#include "calibration/MeasurementFiles.h"
#include "calibration/MessageSink.h"
#include "tests/fuzz/ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFolder scratch("fuzz_calibration");
  static const std::string path = scratch.Path("calibration.txt");
  SetMessageSink([](const std::string&) {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  const int lines = CountMeasurementLines(path);
  std::vector<MeasurementRecord> records;
  CalibrationResult result;
  const int n = ReadMeasurements(path, lines, records, result);
  if (n > lines || n != static_cast<int>(records.size())) __builtin_trap();

  CalibrationModel model;
  model.loadPath = path;
  const bool loaded = model.LoadCalibration(0);
  if (loaded ? !(model.k11() > 1e-10 && model.k22() > 1e-10) : model.k11() != -1.0) __builtin_trap();
  return 0;
}
