/*
 * Holds the process's single calibration model and moves its values to and from calibration files.
 * LoadOrSaveCalibration is the entry for the dialog: it stores the path in the model, calls
 * LoadCalibration or SaveCalibration, and turns a failure into a message. Saving goes through
 * ReplaceZoomRecord, so the model's zoom value decides which records are replaced.
 */
#include "calibration/CalibrationModel.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>

#include "calibration/CalibrationFile.h"
#include "calibration/MessageSink.h"
#include "calibration/TextRecords.h"

namespace {

std::string WorkingDirectory() {
  std::error_code ec;
  auto path = std::filesystem::current_path(ec);
  // If the directory cannot be determined, "." stands in, and changing back to it later leaves the
  // process where it is.
  return ec ? std::string(".") : path.string();
}

std::once_flag modelCreated;
std::unique_ptr<CalibrationModel> modelOwner;
// Set only once the constructor has finished, so a thread reading it sees either nullptr or a
// complete model. modelOwner keeps ownership; callers must not delete the pointer.
std::atomic<CalibrationModel*> publishedModel{nullptr};

}  // namespace

CalibrationModel::CalibrationModel() : startDirectory(WorkingDirectory()) {}

void CalibrationModel::SetMatrix(double k11, double k22, double k12, double k13, double k23) {
  matrix_[0] = k11;
  matrix_[1] = k22;
  matrix_[2] = k12;
  matrix_[3] = k13;
  matrix_[4] = k23;
}

double CalibrationModel::MatrixValue(int index) const { return index >= 0 && index < 5 ? matrix_[index] : -1.0; }

bool CalibrationModel::LoadCalibration(int recordIndex) {
  std::ifstream in(loadPath);
  if (!in) {
    std::cout << "Unable to open file" << std::endl;
    return false;
  }
  UseFileNumbers(in);
  CalibrationRecord skipped;
  for (int i = 0; i < recordIndex; ++i) {
    if (!ReadCalibrationRecord(in, skipped)) return false;
  }
  // The matrix is read into a local array so that a bad record cannot leave it half replaced; the
  // fields after it go straight into the model.
  double m[5];
  if (!(in >> m[0] >> m[1] >> m[2] >> m[3] >> m[4] >> carriedValue >> zoomValue >> modelCode >> factorValid >>
        gridPoints)) {
    return false;
  }
  // Written as a negated test so that a NaN would be refused as well.
  if (!(m[0] > 1e-10 && m[1] > 1e-10)) return false;
  SetMatrix(m[0], m[1], m[2], m[3], m[4]);
  return true;
}

bool CalibrationModel::SaveCalibration() {
  // Values are matched to the record's members by position, so this order must follow the struct:
  // k22 comes before k12.
  CalibrationRecord record{k11(),        k22(),     k12(),     k13(),       k23(),
                           carriedValue, zoomValue, modelCode, factorValid, gridPoints};
  if (!ReplaceZoomRecord(savePath, record)) {
    std::cerr << "Neplatna operace se souborem." << std::endl;
    return false;
  }
  return true;
}

CalibrationModel* CreateCalibrationModel() {
  std::call_once(modelCreated, [] {
    modelOwner = std::make_unique<CalibrationModel>();
    publishedModel.store(modelOwner.get());
  });
  return publishedModel.load();
}

CalibrationModel* CalibrationModelInstance() { return publishedModel.load(); }

bool LoadOrSaveCalibration(CalibrationModel& model, char mode, const std::string& path) {
  if (mode == 'i') {
    // Stored before the attempt, so the model keeps this path even when the load fails.
    model.loadPath = path;
    if (!model.LoadCalibration(0)) {
      ShowMessage("FILE DOES NOT EXISTS\nOR\nBAD INPUT DATA FORMAT.\nPlease check it ;).");
      return false;
    }
  } else if (mode == 'o') {
    model.savePath = path;
    if (!model.SaveCalibration()) {
      ShowMessage("FILE DOES NOT EXISTS.");
      return false;
    }
  }
  // Reached only without a failure, as both failure returns leave earlier. An error in changing
  // the directory is ignored, because the load or save itself is already done.
  std::error_code ec;
  std::filesystem::current_path(model.startDirectory, ec);
  return true;
}
