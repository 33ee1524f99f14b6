/*
 * Builds the window from numbered controls and ties its buttons to handlers that exchange data
 * through the process-wide calibration model. Calculate fits the measured points and stores the
 * outcome there, Load / Save opens a second dialog, and Show only reads the model back. The
 * controls have to be created before they are connected, because the buttons are looked up by id.
 * On OK the two angles are checked first, and the list selections are read only when both pass.
 */
#include "calibration/CalibrationDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <climits>
#include <cmath>
#include <string>

#include "calibration/CalibrationFit.h"
#include "calibration/CalibrationLoSaDlg.h"
#include "calibration/CalibrationModel.h"
#include "calibration/MessageSink.h"
#include "calibration/WalkLimits.h"
#include "platform/DialogControls.h"

namespace {

constexpr int kWidth = 255;  // dialog units
constexpr int kHeight = 146;

const char* const kMatrixResource = "Calculated calibration matrix\nk11\tk12\tk13\n0\tk22\tk23\n0\t0\t1";
const char* const kInProgress = "In Progress\nPlease wait";
// Shown for every -1 from Calibrate, which covers an unopenable file and too few points as well as
// a solver failure.
const char* const kFitFailed = "Selhala minimalizace.\nNELZE nacist soubor s daty!!!";

// The cast truncates toward zero, so 2147483647.9 still fits and the bounds lie one beyond the int
// range. NaN fails both comparisons; casting it or an out-of-range value would be undefined
// behaviour.
bool HasInteger(double v) { return v > INT_MIN - 1.0 && v < INT_MAX + 1.0; }

// The integer conversion of the fit's values, whose out-of-range result is INT_MIN.
int Converted(double v) { return HasInteger(v) ? static_cast<int>(v) : INT_MIN; }
// Show's reading: no integer shows as -1.
int Shown(double v) { return HasInteger(v) ? static_cast<int>(v) : -1; }

QLabel* CentredText(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

}  // namespace

// The model belongs to the process, so a matrix calculated here outlives the window. It is created
// on the first call, which gives the reference something to bind to whoever comes first.
CalibrationDlg::CalibrationDlg(QWidget* parent) : QDialog(parent), model_(*CreateCalibrationModel()) {
  setWindowTitle(QStringLiteral("Calibration Window"));
  CreateControls();
  ConnectControls();
  ResizeInDialogUnits(*this, kWidth, kHeight);
}

void CalibrationDlg::CreateControls() {
  const DialogBaseUnits base = BaseUnitsOf(font());
  PlaceControl(PushButton(this, "OK", true), 1, base, 198, 7, 50, 14);
  PlaceControl(PushButton(this, "Storno"), 2, base, 198, 25, 50, 14);

  PlaceControl(new QLabel(QStringLiteral("Azimut"), this), 1022, base, 7, 7, 40, 8);
  azimuthEdit_ = PlaceControl(new QLineEdit(QStringLiteral("0"), this), 1009, base, 7, 17, 40, 14);
  PlaceControl(new QLabel(QStringLiteral("Elevace"), this), 1023, base, 52, 7, 40, 8);
  elevationEdit_ = PlaceControl(new QLineEdit(QStringLiteral("0"), this), 1010, base, 52, 17, 40, 14);
  PlaceControl(PushButton(this, "Real position"), 1021, base, 7, 36, 60, 14);
  PlaceControl(PushButton(this, "Rotate"), 1025, base, 7, 54, 60, 14);
  gridList_ = PlaceControl(new QComboBox(this), 1017, base, 72, 54, 30, 14);
  QStringList counts;
  for (int n : kGridPointCounts) counts << QString::number(n);
  counts.sort();  // a sorted list orders its items as text: 25, 36, 49, 9
  gridList_->addItems(counts);

  PlaceControl(CentredText(this, "Real AZ (\u00b0)"), 1028, base, 100, 7, 45, 8);
  realAzimuth_ = PlaceControl(CentredText(this, "0.0"), 1026, base, 100, 17, 45, 10);
  PlaceControl(CentredText(this, "Real EL (\u00b0)"), 1029, base, 148, 7, 45, 8);
  realElevation_ = PlaceControl(CentredText(this, "0.0"), 1027, base, 148, 17, 45, 10);
  PlaceControl(CentredText(this, "Init state"), 1032, base, 100, 38, 45, 8);
  initState_ = PlaceControl(CentredText(this, "Non-initialized"), 1031, base, 100, 50, 93, 10);

  matrix_ = PlaceControl(CentredText(this, kMatrixResource), 1024, base, 7, 76, 160, 62);
  PlaceControl(PushButton(this, "Calculate"), 1030, base, 175, 76, 73, 14);
  modelList_ = PlaceControl(new QComboBox(this), 1018, base, 175, 94, 35, 14);
  modelList_->addItems({QStringLiteral("7"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("6")});
  PlaceControl(PushButton(this, "Show"), 1035, base, 213, 94, 35, 14);
  PlaceControl(PushButton(this, "Load / Save"), 1034, base, 175, 124, 73, 14);

  // The change signals are not connected yet, so selecting the first entries leaves both values at
  // index 0 rather than at the numbers listed.
  gridList_->setCurrentIndex(gridValue_);
  modelList_->setCurrentIndex(modelValue_);
}

void CalibrationDlg::ConnectControls() {
  auto onClick = [this](int id, void (CalibrationDlg::*handler)()) {
    connect(findChild<QPushButton*>(QString::number(id)), &QPushButton::clicked, this, handler);
  };
  // QDialog::accept is virtual, so the pointer still reaches the override below and OK runs the
  // angle checks.
  onClick(1, &QDialog::accept);
  onClick(2, &QDialog::reject);
  onClick(1021, &CalibrationDlg::OnRealPosition);
  onClick(1025, &CalibrationDlg::OnRotate);
  onClick(1030, &CalibrationDlg::OnCalculate);
  onClick(1034, &CalibrationDlg::OnLoadSave);
  onClick(1035, &CalibrationDlg::OnShow);
  // From the first change on, the value is the number shown in the list, no longer its index;
  // accept turns it back into an index.
  connect(gridList_, &QComboBox::currentIndexChanged, this, [this] { gridValue_ = ListInteger(*gridList_); });
  connect(modelList_, &QComboBox::currentIndexChanged, this, [this] { modelValue_ = ListInteger(*modelList_); });
}

// Only copies the typed angles, as integers, to the labels; the head is not asked for its
// position.
void CalibrationDlg::OnRealPosition() {
  realAzimuth_->setText(QString::asprintf("%d", EditInteger(*azimuthEdit_)));
  realElevation_->setText(QString::asprintf("%d", EditInteger(*elevationEdit_)));
}

void CalibrationDlg::OnRotate() {
  initState_->setText(QStringLiteral("Le MUF"));
  // Follows the list on every press, unlike the model: Rotate with 25 and then with 49 leaves 49
  // here and 25 in the model.
  gridValue_ = ListInteger(*gridList_);
  // Only the first Rotate of the process records the grid size.
  if (!model_.gridPointsSet) {
    model_.gridPoints = gridValue_;
    model_.gridPointsSet = true;
  }
}

void CalibrationDlg::OnCalculate() {
  matrix_->setText(QString::fromUtf8(kInProgress));
  // Calibrate blocks the event loop until it returns, so the waiting text has to be painted now or
  // it would never be seen.
  matrix_->repaint();
  const int code = ListInteger(*modelList_);
  modelValue_ = code;
  CalibrationResult r;
  // A -2 gets no message here because WriteCalculated has already shown why the file could not be
  // written; its matrix is still a valid fit.
  if (Calibrate(code, r) == -1) ShowMessage(kFitFailed);
  model_.SetMatrix(r.k11, r.k22, r.k12, r.k13, r.k23);
  model_.modelCode = code;
  model_.factorValid = r.factorValid;
  model_.zoomValue = r.zoomValue;
  // Cuts fractions off toward zero for display only: 798.512 shows as 798 and -15.8127 as -15,
  // while the model keeps the doubles.
  matrix_->setText(QString::asprintf("%d\t%d\t%d\n0\t%d\t%d\n0\t0\t1", Converted(r.k11), Converted(r.k12),
                                     Converted(r.k13), Converted(r.k22), Converted(r.k23)));
}

// A load changes the model but not the text in this window; Show brings the loaded matrix up.
void CalibrationDlg::OnLoadSave() {
  CalibrationLoSaDlg dialog(this);
  dialog.exec();
}

void CalibrationDlg::OnShow() {
  matrix_->setText(QString::fromUtf8(kInProgress));
  const CalibrationModel& m = model_;
  // The indices follow the storage order k11, k22, k12, k13, k23, so the first row reads 0, 2, 3
  // and the second 1, 4. A model that was never filled shows -1 in those places.
  matrix_->setText(QString::asprintf("%d\t%d\t%d\n0\t%d\t%d\n0\t0\t1\nZoom:\t%d\n", Shown(m.MatrixValue(0)),
                                     Shown(m.MatrixValue(2)), Shown(m.MatrixValue(3)), Shown(m.MatrixValue(1)),
                                     Shown(m.MatrixValue(4)), Shown(m.zoomValue)));
}

// Reads one angle edit back as the data exchange does; false, with the
// toolkit's message and the edit selected, when it holds no number in range.
bool CalibrationDlg::ExchangeAngle(QLineEdit* edit, double& value) {
  bool number = false;
  const double v = edit->text().trimmed().toDouble(&number);
  std::string problem;
  if (!number) {
    problem = "Please enter a number.";
  } else if (v < -kWalkAngleLimit || v > kWalkAngleLimit) {
    problem = "Please enter a number between " + std::to_string(-kWalkAngleLimit) + " and " +
              std::to_string(kWalkAngleLimit) + ".";
  }
  if (!problem.empty()) {
    ShowMessage(problem);
    edit->setFocus();
    edit->selectAll();
    return false;
  }
  // Written only after both checks, so a rejected entry leaves the previous value in place.
  value = v;
  return true;
}

void CalibrationDlg::accept() {
  // Stops at the first bad edit, so one message appears at a time and the dialog stays open.
  if (!ExchangeAngle(azimuthEdit_, azimuth_) || !ExchangeAngle(elevationEdit_, elevation_)) return;
  // Stores positions, not numbers: with the list sorted as text, choosing 36 gives 1 here although
  // the change handler had stored 36.
  gridValue_ = gridList_->currentIndex();
  modelValue_ = modelList_->currentIndex();
  QDialog::accept();
}
