#include "app/OrbivexDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "app/AppIcon.h"
#include "app/CloseOnSignals.h"
#include "app/StartUp.h"
#include "app/VideoSurface.h"
#include "calibration/CalibrationWalk.h"
#include "calibration/WalkLimits.h"
#include "head/Commands.h"
#include "head/ControlThread.h"
#include "platform/DialogControls.h"
#include "platform/QueuedCall.h"

namespace {

// The window's size and the video surface's left edge, in dialog units.
constexpr int kDialogWidth = 347;
constexpr int kDialogHeight = 231;
// The controls reach 63 units at most (a label at 36, 27 wide), which leaves a gap of 5 before the
// video.
constexpr int kSurfaceLeft = 68;
constexpr int kStatusPeriodMs = 500;
constexpr int kStatusLines = 2;
// Held arrow keys repeat their rates well inside the tracker's 500 ms time-out.
constexpr int kNudgeRepeatMs = 200;

// The short labels keep their texts; a tooltip says what each means.
struct Tooltip {
  // Must be the number of a control that CreateControls places: the control is found by this
  // number as its object name, and the result is used without a null check.
  int id;
  const char* text;
};
const Tooltip kTooltips[] = {
    {1000, "Start tracking the target under the window"},
    {1001, "Stop tracking"},
    {1002, "Grow the tracking window"},
    {1003, "Shrink the tracking window"},
    {1004, "Select camera 0 (its focal length scales the angles on the bus)"},
    {1005, "Select camera 1 (its focal length scales the angles on the bus)"},
    {1011, "Real azimuth: the head's azimuth in degrees, shown by \"Real position\""},
    {1012, "Real elevation: the head's elevation in degrees, shown by \"Real position\""},
    {1008, "Initialisation complete: marked COMPLETE once \"Rotate\" has started a calibration walk"},
    {1006, "Show the head's last reported azimuth and elevation on the two buttons above"},
    {1009, "Azimut: the calibration walk's start azimuth, whole degrees"},
    {1010, "Elevace: the calibration walk's start elevation, whole degrees"},
    {1007, "Turn the head to the azimuth and elevation below and walk the calibration grid"},
    {1017, "Grid points of the calibration walk"},
    {1018, "Open the calibration window: fit, load and save camera calibrations"},
};
constexpr const char* kVideoTooltip =
    "NoP: the frame number. The window: yellow idle, green tracking, magenta lost, red stopped; dashed while the "
    "tracker's confidence is low. Marker dots: yellow the frame's centre when the track began, carried with the head's "
    "turn; magenta the target's last position, carried with the head's turn; blue where the tracker predicted the "
    "target.";

// The laid-out status lines as the label's text; what must stand out, in red.
QString StatusHtml(const StatusLines& lines) {
  QStringList rows;
  for (const auto& line : lines) {
    QStringList parts;
    for (const StatusPart& part : line) {
      // Escaped before it goes into the markup, so an ampersand or angle bracket in a status text
      // shows as itself.
      const QString text = QString::fromStdString(part.text).toHtmlEscaped();
      parts << (part.alert
                    ? QStringLiteral("<span style=\"color:#ffffff; background-color:#c00000\">%1</span>").arg(text)
                    : text);
    }
    rows << parts.join(QStringLiteral(" | "));
  }
  return QStringLiteral("<div style=\"white-space:pre\">%1</div>").arg(rows.join(QStringLiteral("<br>")));
}

// An angle entry as Enter validates it: a whole number of degrees within the walk's limits.
bool ValidEntry(const QString& text) {
  // Stays false for an empty entry, for "12.5" and for a number too large for an int; blanks
  // around a number are accepted.
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok && value >= -kWalkAngleLimit && value <= kWalkAngleLimit;
}

}  // namespace

COrbivexDlg::COrbivexDlg(std::string parameterFile, QWidget* parent)
    : QDialog(parent), surface_(new VideoSurface(this)), display_(*surface_), parameterFile_(std::move(parameterFile)) {
  setWindowTitle(QStringLiteral("Orbivex"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ApplicationIcon());
  setSizeGripEnabled(true);
  ResizeInDialogUnits(*this, kDialogWidth, kDialogHeight);
  setWindowState(Qt::WindowMaximized);
  CreateControls();
  ConnectControls();
  ConnectVideo();
}

// After accept or reject this is a further ShutDown; it matters for a window destroyed without
// passing through either.
COrbivexDlg::~COrbivexDlg() {
  // The capture thread draws through display_: it must be stopped before display_ goes.
  ShutDown();
  RegisterCloseHandler(nullptr);
}

void COrbivexDlg::SetCalibrateAction(std::function<void(QWidget& owner)> action) {
  calibrateAction_ = std::move(action);
}

// Positions and sizes are in dialog units, so the layout follows the font. The number given to
// each control is how tooltips and click handlers find it again; the two captions share 0 and are
// told apart by their text.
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
  QStringList counts;
  for (int n : kGridPointCounts) counts << QString::number(n);
  counts.sort();  // as text: 25, 36, 49, 9
  gridPoints_->addItems(counts);
  // Selects 25, the first in text order. The list is not connected yet, so this sends no
  // grid-point count.
  gridPoints_->setCurrentIndex(0);
  PlaceControl(PushButton(this, "Calibrate"), 1018, base, 7, 210, 50, 14);
  for (const Tooltip& tip : kTooltips) findChild<QWidget*>(QString::number(tip.id))->setToolTip(tip.text);
  const QString azimuthTip = QStringLiteral("Azimut: the start azimuth of a calibration walk, typed below");
  const QString elevationTip = QStringLiteral("Elevace: the start elevation of a calibration walk, typed below");
  // Runs while the two captions are the only labels. The status label is made afterwards; made
  // earlier, it would get the elevation tooltip.
  for (QLabel* label : findChildren<QLabel*>())
    label->setToolTip(label->text() == QStringLiteral("Azimut") ? azimuthTip : elevationTip);
  surface_->setToolTip(kVideoTooltip);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setTextFormat(Qt::RichText);
  surface_->setObjectName(QStringLiteral("video"));
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  surface_->setFocusPolicy(Qt::ClickFocus);  // a click on the video takes the keys from an entry
  // Puts the video beneath its sibling widgets, so it cannot cover a control where they overlap.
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
    for (bool level : {false, true, false}) WindowStepLevel(WindowStep::kGrow, level);
  });
  onClick(1003, [] {
    for (bool level : {false, true, false}) WindowStepLevel(WindowStep::kShrink, level);
  });
  onClick(1004, [] { SelectCamera(0); });
  onClick(1005, [] { SelectCamera(1); });
  onClick(1006, [this] { OnRealPosition(); });
  onClick(1007, [this] { OnRotate(); });
  onClick(1018, [this] {
    if (calibrateAction_) calibrateAction_(*this);
  });
  connect(gridPoints_, &QComboBox::currentIndexChanged, this,
          [this] { SetGridPointCount(gridPoints_->currentText().toInt()); });
}

void COrbivexDlg::ConnectVideo() {
  surface_->onClick = [](FramePixel pixel) { RetargetAt(pixel); };
  surface_->onDrag = [](FrameArea area) { RetargetToArea(area); };
  surface_->onRightClick = [] { StopFromWindow(); };
  // The entries and the grid-point list keep their keys.
  for (QWidget* control : findChildren<QWidget*>()) {
    // A focused button would take Space as a click; the filter sees the key first and turns it
    // into the tracking toggle.
    if (qobject_cast<QPushButton*>(control) || qobject_cast<QCheckBox*>(control) || control == surface_)
      control->installEventFilter(this);
  }
  // Neither timer starts here: this one waits for the first held arrow key, the status timer for
  // InitDialog.
  nudgeTimer_ = new QTimer(this);
  nudgeTimer_->setInterval(kNudgeRepeatMs);
  connect(nudgeTimer_, &QTimer::timeout, this, [this] { SendNudgeRates(); });
  statusTimer_ = new QTimer(this);
  statusTimer_->setInterval(kStatusPeriodMs);
  connect(statusTimer_, &QTimer::timeout, this, [this] { RefreshStatus(); });
}

// Returns true when the key is used up. Arrows count on press and release, the other keys on press
// alone, so their releases go on to the normal handling.
bool COrbivexDlg::OperatorKey(QKeyEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  std::optional<NudgeKey> arrow;
  switch (event->key()) {
    case Qt::Key_Left:
      arrow = NudgeKey::kLeft;
      break;
    case Qt::Key_Right:
      arrow = NudgeKey::kRight;
      break;
    case Qt::Key_Up:
      arrow = NudgeKey::kUp;
      break;
    case Qt::Key_Down:
      arrow = NudgeKey::kDown;
      break;
    default:
      break;
  }
  if (arrow) {
    // Held keys repeat; the timer keeps the rates alive instead.
    if (!event->isAutoRepeat() && (press ? nudge_.Press(*arrow) : nudge_.Release(*arrow))) SendNudgeRates();
    // Used up even if no rate changed, or Qt would move the focus from button to button with the
    // arrows.
    return true;
  }
  if (!press) return false;
  switch (event->key()) {
    case Qt::Key_Space:
      // A repeating Space would switch tracking on and off for as long as it is held.
      if (!event->isAutoRepeat()) ToggleTracking();
      return true;
    case Qt::Key_Plus:
      // Repeats are let through here, so holding the key keeps growing the window one step at a
      // time; minus shrinks it likewise.
      PulseGrow();
      return true;
    case Qt::Key_Minus:
      PulseShrink();
      return true;
    case Qt::Key_F:
      display_.SetFitMode(display_.Mode() == FitMode::kFit ? FitMode::kNative : FitMode::kFit);
      return true;
    default:
      return false;
  }
}

// Sends the current rates at once and on each timer tick. When the last key is released the rates
// are 0 and 0: they go out once and the timer stops.
void COrbivexDlg::SendNudgeRates() {
  SetWindowRates(nudge_.ColumnRate(), nudge_.RowRate());
  // Asks for held keys, not for non-zero rates: Left and Right together give 40 - 40 = 0, yet the
  // timer keeps running until both are up.
  if (nudge_.AnyHeld()) {
    if (!nudgeTimer_->isActive()) nudgeTimer_->start();
  } else {
    nudgeTimer_->stop();
  }
}

void COrbivexDlg::RefreshStatus() {
  const StatusSample now = SampleStatus();
  // Compares this sample with the previous one, so lastSample_ may be overwritten only after this
  // call.
  statusParts_ = StatusParts(lastSample_, now);
  ShowStatus();
  surface_->SetNotice(QString::fromStdString(VideoNotice(now.capture)));
  lastSample_ = now;
}

// Works from the parts kept by the last refresh, so a resize can lay them out again without taking
// a sample and shortening the interval being compared.
void COrbivexDlg::ShowStatus() {
  const QFontMetrics metrics(status_->font());
  // A character's width to spare: glyphs may reach past their advance.
  const int width = status_->contentsRect().width() - metrics.averageCharWidth();
  status_->setText(StatusHtml(LayOutStatus(statusParts_, width, kStatusLines, [&metrics](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  })));
}

bool COrbivexDlg::eventFilter(QObject* watched, QEvent* event) {
  // The type test guards the cast: other events are not QKeyEvents.
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      OperatorKey(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void COrbivexDlg::changeEvent(QEvent* event) {
  // Keys released elsewhere never reach the window: leaving it lets go of them.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && nudge_.AnyHeld()) {
    // Cleared before sending, so the call below sends zero rates and stops the repeat timer.
    nudge_ = HeldNudgeKeys{};
    SendNudgeRates();
  }
  QDialog::changeEvent(event);
}

// Must run on the GUI thread. It closes modal windows from the top down, one per pass, until this
// dialog, itself modal through exec, is on top.
void COrbivexDlg::CloseFromOutside() {
  // Whatever is open over the window closes first, as the operator would close it.
  for (QWidget* top = QApplication::activeModalWidget(); top && top != this;) {
    if (auto* dialog = qobject_cast<QDialog*>(top)) {
      dialog->reject();
    } else {
      top->close();
    }
    QWidget* next = QApplication::activeModalWidget();
    // Without this check a window that refuses to close would keep the loop going for ever.
    if (next == top) break;  // it would not close
    top = next;
  }
  // Not accept: an invalid angle entry would raise a message box and hold up the close.
  reject();
}

void COrbivexDlg::OnRealPosition() {
  const RealPositionTexts position = ShowRealPosition();
  realAzimuth_->setText(QString::fromStdString(position.azimuth));
  realElevation_->setText(QString::fromStdString(position.elevation));
}

void COrbivexDlg::OnRotate() {
  // "Rotate" takes any whole number, else 0.
  RequestRotation(EditInteger(*azimuthEntry_), EditInteger(*elevationEntry_));
  // Marks that a walk was requested, not that it has ended. The label's text changes, not the
  // tick.
  initialised_->setText(QStringLiteral("COMPLETE"));
  initialised_->setEnabled(false);
}

void COrbivexDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown more than once in its life; the modules must start on the first showing
  // alone.
  if (!initDone_) InitDialog();
}

void COrbivexDlg::InitDialog() {
  initDone_ = true;
  // Another thread's close request reaches the window through the GUI thread's queue.
  RegisterCloseHandler([window = QPointer<COrbivexDlg>(this)] {
    QueueCall(qApp, [window] {
      if (window) window->CloseFromOutside();
    });
  });
  signalClose_ = std::make_unique<CloseOnSignals>([this] { CloseFromOutside(); });
  StartUp(&display_, parameterFile_);
  lastSample_ = SampleStatus();
  RefreshStatus();
  statusTimer_->start();
}

// Reached by Enter when no button has the focus. The first bad entry gets the focus with its text
// selected, and the window stays open.
void COrbivexDlg::accept() {
  // Validated before anything stops: a refused entry leaves every module running.
  for (QLineEdit* entry : {azimuthEntry_, elevationEntry_}) {
    if (!ValidEntry(entry->text())) {
      QMessageBox::warning(
          this, windowTitle(),
          QStringLiteral("Please enter an integer between %1 and %2.").arg(-kWalkAngleLimit).arg(kWalkAngleLimit));
      entry->setFocus();
      entry->selectAll();
      return;
    }
  }
  ShutDown();
  statusTimer_->stop();
  nudgeTimer_->stop();
  QDialog::accept();
}

// The way out for Escape, the close box and CloseFromOutside. The entries are not checked, so a
// bad angle cannot keep the window open.
void COrbivexDlg::reject() {
  ShutDown();
  statusTimer_->stop();
  nudgeTimer_->stop();
  QDialog::reject();
}

void COrbivexDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter presses the focused button, whichever it is, and QDialog's own default-button handling
    // is bypassed.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  if (OperatorKey(event)) return;
  QDialog::keyPressEvent(event);
}

// Arrow releases must be caught here as well as in the filter, or a key let go while the dialog
// itself has the focus would stay held.
void COrbivexDlg::keyReleaseEvent(QKeyEvent* event) {
  if (OperatorKey(event)) return;
  QDialog::keyReleaseEvent(event);
}

void COrbivexDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int left = DialogRect(BaseUnitsOf(font()), kSurfaceLeft, 0, 0, 0).x();
  // With a line spacing of 16 pixels this is 2 * 16 + 6 = 38, so a window 1000 pixels high leaves
  // 962 for the video. The limits to 0 below cover a window smaller than its fixed parts.
  const int statusHeight = kStatusLines * fontMetrics().lineSpacing() + 6;
  const int videoHeight = std::max(0, height() - statusHeight);
  surface_->setGeometry(left, 0, std::max(0, width() - left), videoHeight);
  // surface_ exists from the constructor's initialiser list on, status_ only once CreateControls
  // has made it.
  if (status_) {
    status_->setGeometry(left + 4, videoHeight, std::max(0, width() - left - 8), statusHeight);
    ShowStatus();  // laid out again for the new width at once
  }
}
