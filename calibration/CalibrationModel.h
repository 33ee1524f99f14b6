#pragma once
// The camera matrix of one zoom setting with its bookkeeping. One instance
// lives for the whole process: the control thread creates it when it starts,
// the calibration dialogs reach it through CalibrationModelInstance(). Used
// without locks; each field has one writer at a time.
//
// The matrix is K = (k11 k12 k13; 0 k22 k23; 0 0 1), stored in the order
// k11, k22, k12, k13, k23, the order of the calibration file's first columns.

#include <string>

class CalibrationModel {
 public:
  CalibrationModel();  // takes the working directory as startDirectory

  void SetMatrix(double k11, double k22, double k12, double k13, double k23);
  // Index 0..4 in storage order, -1.0 for any other index.
  double MatrixValue(int index) const;
  double k11() const { return matrix_[0]; }
  double k22() const { return matrix_[1]; }
  double k12() const { return matrix_[2]; }
  double k13() const { return matrix_[3]; }
  double k23() const { return matrix_[4]; }

  // Reads record recordIndex (0 = first line) of loadPath. False when the file
  // cannot be opened ("Unable to open file" on stdout), the record cannot be
  // read, or its k11 or k22 is not above 1e-10; the matrix then keeps its
  // values, the other five fields keep what was read.
  bool LoadCalibration(int recordIndex);
  // Replaces the records of zoomValue in savePath by the model's record at the
  // end. False with "Neplatna operace se souborem." on stderr on failure.
  bool SaveCalibration();

  double zoomValue = -1.0;  // focal length of the measurements; key of the file's records
  int carriedValue = 0;     // column 6 of the calibration file, carried from a load to a save
  int modelCode = -1;       // conic model of the fit: 2, 5, 6 or 7
  int factorValid = -1;     // 1 when the fit's conic had a NaN-free Cholesky factor
  int gridPoints = -1;      // grid points chosen in the calibration dialog
  bool gridPointsSet = false;
  std::string loadPath;
  std::string savePath;
  std::string startDirectory;  // restored after a load or save

 private:
  double matrix_[5] = {-1.0, -1.0, -1.0, -1.0, -1.0};
};

// Creates the process's model on the first call and returns it on every call.
CalibrationModel* CreateCalibrationModel();
// The process's model, or nullptr before CreateCalibrationModel.
CalibrationModel* CalibrationModelInstance();

// Mode 'i': loadPath := path and load the first record ("FILE DOES NOT
// EXISTS\nOR\nBAD INPUT DATA FORMAT.\nPlease check it ;)." and false on
// failure). Mode 'o': savePath := path and save ("FILE DOES NOT EXISTS." and
// false on failure). Any other mode does neither. On success the working
// directory returns to startDirectory, since file dialogs may move it.
bool LoadOrSaveCalibration(CalibrationModel& model, char mode, const std::string& path);
