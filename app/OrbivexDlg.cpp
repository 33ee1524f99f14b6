#include "app/OrbivexDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include "app/AppIcon.h"
#include "app/StartUp.h"
#include "app/VideoSurface.h"
#include "calibration/CalibrationWalk.h"
#include "head/Commands.h"
#include "head/ControlThread.h"
#include "platform/DialogControls.h"

namespace {

// The window's size and the video surface's left edge, in dialog units.
constexpr int kDialogWidth = 347;
constexpr int kDialogHeight = 231;
constexpr int kSurfaceLeft = 68;
constexpr int kEntryLimit = 359;

std::function<void(QWidget&)> calibrateAction;

// An angle entry as Enter validates it: a whole number of degrees in -359..359.
bool ValidEntry(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok && value >= -kEntryLimit && value <= kEntryLimit;
}

}  // namespace

void RegisterCalibrateAction(std::function<void(QWidget& owner)> action) { calibrateAction = std::move(action); }

COrbivexDlg::COrbivexDlg(QWidget* parent) : QDialog(parent), surface_(new VideoSurface(this)), display_(*surface_) {
  setWindowTitle(QStringLiteral("Orbivex"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ApplicationIcon());
  setSizeGripEnabled(true);
  ResizeInDialogUnits(*this, kDialogWidth, kDialogHeight);
  setWindowState(Qt::WindowMaximized);
  CreateControls();
  ConnectControls();
}

COrbivexDlg::~COrbivexDlg() {
  // The capture thread draws through display_: it must be stopped before display_ goes.
  ShutDown();
  RegisterCloseHandler(nullptr);
}

void COrbivexDlg::CreateControls() {
  const DialogBaseUnits base = BaseUnitsOf(font());
  PlaceControl(PushButton(this, "Start"), 1000, base, 7, 7, 50, 14);
  PlaceControl(PushButton(this, "Stop"), 1001, base, 7, 25, 50, 14);
  PlaceControl(PushButton(this, "+"), 1002, base, 7, 44, 22, 14);
  PlaceControl(PushButton(this, "-"), 1003, base, 35, 44, 22, 14);
  PlaceControl(PushButton(this, "Sr 0"), 1004, base, 7, 63, 22, 14);
  PlaceControl(PushButton(this, "Sr 1"), 1005, base, 35, 63, 22, 14);
  realAzimuth_ = PlaceControl(PushButton(this, "Real_AZ"), 1011, base, 7, 87, 50, 14);
  realElevation_ = PlaceControl(PushButton(this, "Real_EL"), 1012, base, 7, 103, 50, 14);
  initialised_ = PlaceControl(new QCheckBox(QStringLiteral("Init. compl"), this), 1008, base, 7, 121, 49, 10);
  PlaceControl(PushButton(this, "Real position"), 1006, base, 7, 133, 49, 14);
  PlaceControl(new QLabel(QStringLiteral("Azimut"), this), 0, base, 7, 150, 24, 8);
  auto* elevationLabel = PlaceControl(new QLabel(QStringLiteral("Elevace"), this), 0, base, 36, 150, 27, 9);
  elevationLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  azimuthEntry_ = PlaceControl(new QLineEdit(QStringLiteral("0"), this), 1009, base, 7, 162, 26, 14);
  elevationEntry_ = PlaceControl(new QLineEdit(QStringLiteral("0"), this), 1010, base, 35, 162, 26, 14);
  PlaceControl(PushButton(this, "Rotate"), 1007, base, 7, 178, 49, 14);
  gridPoints_ = PlaceControl(new QComboBox(this), 1017, base, 7, 194, 48, 14);
  QStringList counts{QStringLiteral("9"), QStringLiteral("25"), QStringLiteral("36"), QStringLiteral("49")};
  counts.sort();  // as text: 25, 36, 49, 9
  gridPoints_->addItems(counts);
  gridPoints_->setCurrentIndex(0);
  PlaceControl(PushButton(this, "Calibrate"), 1018, base, 7, 210, 50, 14);
  surface_->lower();
}

void COrbivexDlg::ConnectControls() {
  auto onClick = [this](int id, auto handler) {
    connect(findChild<QPushButton*>(QString::number(id)), &QPushButton::clicked, this, handler);
  };
  onClick(1000, [] { StartTracking(); });
  onClick(1001, [] { StopTracking(); });
  // The level commands act on changes: one click is a whole press and release.
  onClick(1002, [] {
    for (bool level : {false, true, false}) GrowWindowLevel(level);
  });
  onClick(1003, [] {
    for (bool level : {false, true, false}) ShrinkWindowLevel(level);
  });
  onClick(1004, [] { SelectCamera(0); });
  onClick(1005, [] { SelectCamera(1); });
  onClick(1006, [this] { OnRealPosition(); });
  onClick(1007, [this] { OnRotate(); });
  onClick(1018, [this] {
    if (calibrateAction) calibrateAction(*this);
  });
  connect(gridPoints_, &QComboBox::currentIndexChanged, this,
          [this] { SetGridPointCount(gridPoints_->currentText().toInt()); });
}

void COrbivexDlg::OnRealPosition() {
  const RealPositionTexts position = ShowRealPosition();
  realAzimuth_->setText(QString::fromStdString(position.azimuth));
  realElevation_->setText(QString::fromStdString(position.elevation));
}

void COrbivexDlg::OnRotate() {
  // "Rotate" takes any whole number, else 0.
  RequestRotation(EditInteger(*azimuthEntry_), EditInteger(*elevationEntry_));
  initialised_->setText(QStringLiteral("COMPLETE"));
  initialised_->setEnabled(false);
}

void COrbivexDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initDone_) InitDialog();
}

void COrbivexDlg::InitDialog() {
  initDone_ = true;
  // Another thread's close request reaches the window through the GUI thread's queue.
  RegisterCloseHandler([window = QPointer<COrbivexDlg>(this)] {
    QMetaObject::invokeMethod(
        qApp,
        [window] {
          if (window) window->reject();
        },
        Qt::QueuedConnection);
  });
  StartUp(&display_);
}

void COrbivexDlg::accept() {
  // Validated before anything stops: a refused entry leaves every module running.
  for (QLineEdit* entry : {azimuthEntry_, elevationEntry_}) {
    if (!ValidEntry(entry->text())) {
      QMessageBox::warning(
          this, windowTitle(),
          QStringLiteral("Please enter an integer between %1 and %2.").arg(-kEntryLimit).arg(kEntryLimit));
      entry->setFocus();
      entry->selectAll();
      return;
    }
  }
  ShutDown();
  QDialog::accept();
}

void COrbivexDlg::reject() {
  ShutDown();
  QDialog::reject();
}

void COrbivexDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void COrbivexDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int left = DialogRect(BaseUnitsOf(font()), kSurfaceLeft, 0, 0, 0).x();
  surface_->setGeometry(left, 0, std::max(0, width() - left), height());
}
