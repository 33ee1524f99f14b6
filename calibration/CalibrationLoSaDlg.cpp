/*
 * Builds the Load / Save dialog in code and connects its buttons to the process's calibration
 * model. CreateControls must run before ConnectControls, which looks the buttons up by their
 * numeric ids. The Select buttons only fill in an edit; the file is read or written when Load or
 * Save is clicked. OK and Storno just close the dialog, so neither one saves or takes back a load.
 */
#include "calibration/CalibrationLoSaDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "calibration/CalibrationModel.h"
#include "calibration/MessageSink.h"
#include "platform/DialogControls.h"

namespace {

// The bottom right button ends at 202 + 54 = 256 across and 105 + 14 = 119 down, which leaves a
// margin of 7 on both sides.
constexpr int kWidth = 263;  // dialog units
constexpr int kHeight = 126;

// The calibration files' usual endings first, then anything.
const QStringList kFilters{QStringLiteral("Text Files (*.txt *.m *.out)"), QStringLiteral("All Files (*)")};

}  // namespace

// Creating is harmless when the model already exists, and unlike CalibrationModelInstance it
// cannot give nullptr, so the reference can be bound here.
CalibrationLoSaDlg::CalibrationLoSaDlg(QWidget* parent) : QDialog(parent), model_(*CreateCalibrationModel()) {
  setWindowTitle(QStringLiteral("Load / Save Configuration"));
  CreateControls();
  ConnectControls();
  ResizeInDialogUnits(*this, kWidth, kHeight);
}

void CalibrationLoSaDlg::CreateControls() {
  // The coordinates below are x, y, width and height in dialog units, converted with the dialog's
  // own font.
  const DialogBaseUnits base = BaseUnitsOf(font());
  PlaceControl(new QLabel(QStringLiteral("Load Calibration File"), this), 1042, base, 7, 7, 150, 8);
  loadEdit_ = PlaceControl(new QLineEdit(this), 1040, base, 7, 17, 190, 14);
  PlaceControl(PushButton(this, "Select"), 1037, base, 202, 17, 54, 14);
  PlaceControl(PushButton(this, "Load"), 1039, base, 202, 35, 54, 14);
  PlaceControl(new QLabel(QStringLiteral("Save Calibration into File"), this), 1043, base, 7, 55, 150, 8);
  saveEdit_ = PlaceControl(new QLineEdit(this), 1041, base, 7, 65, 190, 14);
  PlaceControl(PushButton(this, "Select"), 1038, base, 202, 65, 54, 14);
  PlaceControl(PushButton(this, "Save"), 1044, base, 202, 83, 54, 14);
  PlaceControl(PushButton(this, "OK", true), 1, base, 144, 105, 54, 14);
  PlaceControl(PushButton(this, "Storno"), 2, base, 202, 105, 54, 14);
}

void CalibrationLoSaDlg::ConnectControls() {
  auto onClick = [this](int id, auto handler) {
    // An id here must match one given in CreateControls. Otherwise findChild returns null, connect
    // only logs a warning, and the button does nothing.
    connect(findChild<QPushButton*>(QString::number(id)), &QPushButton::clicked, this, handler);
  };
  onClick(1, [this] { accept(); });
  onClick(2, [this] { reject(); });
  onClick(1037, [this] { OnSelect(loadEdit_, QFileDialog::AcceptOpen); });
  onClick(1038, [this] { OnSelect(saveEdit_, QFileDialog::AcceptSave); });
  onClick(1039, [this] { OnLoad(); });
  onClick(1044, [this] { OnSave(); });
}

// The system's file dialog, with no owner, proposing the edit's file; a chosen
// file's full path replaces the edit's text, a cancel leaves it.
void CalibrationLoSaDlg::OnSelect(QLineEdit* edit, QFileDialog::AcceptMode mode) {
  const bool open = mode == QFileDialog::AcceptOpen;
  QFileDialog dialog(nullptr, open ? QStringLiteral("Select Input File...") : QStringLiteral("Select Output File..."));
  dialog.setAcceptMode(mode);
  // A load needs a file that is there, while a save may name a new one.
  dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // A save merges its record into the file, so an existing file is no cause to ask.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(kFilters);
  dialog.selectFile(edit->text());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  edit->setText(dialog.selectedFiles().constFirst());
}

void CalibrationLoSaDlg::OnLoad() {
  // The path is taken from the edit at the click, so a typed name works without Select. On false
  // the user has already seen the reason, so nothing more is shown.
  if (LoadOrSaveCalibration(model_, 'i', EditPath(*loadEdit_))) ShowMessage("Data was succesfuly loaded");
}

void CalibrationLoSaDlg::OnSave() {
  if (LoadOrSaveCalibration(model_, 'o', EditPath(*saveEdit_))) ShowMessage("Data was succesfuly saved");
}
