// The operator window: each control reaches its command, the mouse on the
// video and the operator's keys reach theirs, the status line reports, and
// every way of closing stops every module once, while a refused Enter stops
// nothing.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QtTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/OrbivexDlg.h"
#include "app/StartUp.h"
#include "app/VideoSurface.h"
#include "calibration/CalibrationWalk.h"
#include "head/Commands.h"
#include "head/ControlThread.h"
#include "head/HeadState.h"
#include "platform/DialogUnits.h"
#include "testkit/Records.h"

namespace {

// Drives real COrbivexDlg windows with simulated mouse, key and signal input and reads the effect
// from the globals the window shares with the worker threads: commands, targetTrack, headState and
// calibrationWalk. A test typically builds a window on the common parameter file, opens it, acts
// on a control found by its number and checks a locked copy of the commands. As the globals
// outlive each window, init() resets the commands, the grid count and the track state before each
// test, and a test that changes the head's angles restores them itself. The closing tests compare
// the process's thread count, read from Linux's /proc, with the count taken before the first
// window.
int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A control's object name is its number in decimal. The result is null when no widget has both
// that name and the class asked for, so a control that isn't a push button needs its class named.
template <typename Widget = QPushButton>
Widget* Control(COrbivexDlg& window, int id) {
  return window.findChild<Widget*>(QString::number(id));
}

bool Open(COrbivexDlg& window) {
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

void Click(COrbivexDlg& window, int id) { QTest::mouseClick(Control(window, id), Qt::LeftButton); }

// A key typed into a control, which has the keyboard focus as it would for the operator.
void Type(QWidget* control, Qt::Key key) {
  control->setFocus();
  QTest::keyClick(control, key);
}

// The video showing a 176 x 144 frame twice enlarged from its top-left corner:
// frame pixel (c, r) lies under surface point (2c + 1, 2r + 1).
VideoSurface* ShowEnlargedFrame(COrbivexDlg& window) {
  auto* surface = window.findChild<VideoSurface*>(QStringLiteral("video"));
  // The enlarged frame needs 352 x 288 points. A null result makes the caller's QVERIFY fail
  // before it sends clicks that would miss the frame.
  if (!surface || surface->width() < 352 || surface->height() < 288) return nullptr;
  QImage picture(surface->size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  // Presents the picture together with its fit directly, with no display or capture thread in
  // between. Clicks are then mapped back through this fit.
  surface->Present(picture, PictureFit{0, 0, 352, 288, 176, 144});
  return surface;
}

// Each frame pixel covers a 2 x 2 block, and the added 1 stays inside it: (100, 50) gives (201,
// 101), which maps back to (100, 50).
QPoint Under(int col, int row) { return {2 * col + 1, 2 * row + 1}; }

// One line per control of the window, in the order it builds them: its id
// (its object name; "-" for a label without one), its class and its text (a
// list's items, comma-separated).
QString ControlList(const COrbivexDlg& window) {
  QString list;
  // Direct children only, which keeps the inner widgets of a list or an entry out of the result.
  for (const QWidget* w : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    bool numbered = false;
    w->objectName().toInt(&numbered);
    if (!numbered && !w->objectName().isEmpty()) continue;  // the video and the status line
    // A combo box has no "text" property, so it is let through by its class and its items are
    // collected below.
    if (!w->property("text").isValid() && !qobject_cast<const QComboBox*>(w)) continue;  // the size grip
    QString text = w->property("text").toString();
    if (const auto* items = qobject_cast<const QComboBox*>(w)) {
      QStringList texts;
      for (int i = 0; i < items->count(); ++i) texts << items->itemText(i);
      text = texts.join(QLatin1Char(','));
    }
    list += QStringLiteral("%1 %2 %3\n")
                .arg(numbered ? w->objectName() : QStringLiteral("-"),
                     QString::fromLatin1(w->metaObject()->className()), text);
  }
  return list;
}

// Copies the whole structure under the lock. Each call is a fresh snapshot, so a check that calls
// it twice may see two different moments.
TrackerCommands Commands() {
  std::lock_guard lock(commandLock);
  return commands;
}

// Closes the next message box that opens and keeps its text.
void AnswerNextMessageBox(QString& text) {
  // A message box blocks its caller until it closes, so this must be called before the action that
  // opens the box; the timer then fires inside the box's own event loop. The text is captured by
  // reference and has to live until then.
  QTimer::singleShot(10, [&text] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    } else {
      // No box yet: tries again 10 ms later, without a limit.
      AnswerNextMessageBox(text);
    }
  });
}

// The walk's start position as "Rotate" asked for it.
double requestedAzimuth = 0;
double requestedElevation = 0;
int requests = 0;
// A plain function can't capture a test's local variables, so the angles and the number of calls
// go to globals.
void RecordWalkRequest(double azimuth, double elevation) {
  requestedAzimuth = azimuth;
  requestedElevation = elevation;
  ++requests;
}

// A relative name, so the file is written to and read from the working directory.
constexpr char kParameterFile[] = "test_parameters.par";  // every window's

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

  int idleThreads_ = 0;

 private slots:
  void initTestCase() {
    // A source that never opens keeps the capture thread running until it is stopped.
    std::ofstream(kParameterFile) << "data_path = no/such/%04d.png\n";
    // The base for the closing tests, taken while no window exists. Threads that the application
    // object has already started are included, so they don't count as left over.
    idleThreads_ = ThreadCount();
  }

  // Qt Test calls this before each test and each data row. Some tests also call it midway, to
  // clear the commands between two actions.
  void init() {
    ResetCommands();
    SetGridPointCount(25);
    targetTrack.state = kIdle;
  }

  // Horizontal units are quarters of the font's width and vertical ones eighths of its height,
  // rounded to the nearest: 7 * 6 / 4 = 10.5 becomes 11, 25 * 14 / 8 = 43.75 becomes 44, 50 * 6 /
  // 4 = 75, and 14 * 14 / 8 = 24.5 becomes 25.
  void dialogUnitsScaleWithTheFont() { QCOMPARE(DialogRect({6, 14}, 7, 25, 50, 14), QRect(11, 44, 75, 25)); }

  // The controls as the window builds them, against the checked-in list beside
  // this test (after a deliberate change, write it again from the list this
  // test prints and read the difference before checking it in).
  void controlsCarryTheirIdsAndTexts() {
    // The window is built but not shown; the list depends on the widgets alone.
    COrbivexDlg window(kParameterFile);
    QCOMPARE(window.windowTitle(), QStringLiteral("Orbivex"));
    QFile file(QStringLiteral(ORBIVEX_CONTROLS_GOLDEN));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), ORBIVEX_CONTROLS_GOLDEN);
    const QString golden = QString::fromUtf8(file.readAll());
    const QString built = ControlList(window);
    // Printed without quotes or escapes, so the output can be copied into the list as it is.
    if (built != golden) qWarning().noquote() << "The window builds:\n" + built;
    QCOMPARE(built, golden);
  }

  void buttonsReachTheirCommands() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));

    Click(window, 1000);
    QVERIFY(Commands().tracking && Commands().startRequest);
    Click(window, 1001);
    QVERIFY(!Commands().tracking && Commands().stopRequest);

    for (int click = 0; click < 2; ++click) {  // a whole press per click, released again
      Click(window, 1002);
      QVERIFY(Commands().growRequest && !Commands().growLevel);
      std::lock_guard lock(commandLock);
      // Clears the request as the consumer would; otherwise the second pass would succeed on what
      // the first click left behind.
      commands.growRequest = false;
    }
    Click(window, 1003);
    QVERIFY(Commands().shrinkRequest && !Commands().shrinkLevel && !Commands().growRequest);

    // Tracking is started first, so that the camera change below has something to stop.
    Click(window, 1000);
    Click(window, 1005);
    QCOMPARE(Commands().cameraIndex, 1);
    QVERIFY(!Commands().tracking && Commands().stopRequest);
    Click(window, 1004);
    QCOMPARE(Commands().cameraIndex, 0);
  }

  void videoClickRetargetsDragSizesRightClickStops() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    VideoSurface* video = ShowEnlargedFrame(window);
    QVERIFY(video);

    // A click: the re-target a remote source would send for that frame pixel.
    QTest::mouseClick(video, Qt::LeftButton, {}, Under(100, 50));
    QVERIFY(Commands().targetRequest);
    // The command holds twice the frame's column and row, so pixel (100, 50) arrives as (200,
    // 100).
    QCOMPARE(Commands().targetColumn, 200);
    QCOMPARE(Commands().targetRow, 100);
    QVERIFY(!Commands().sizeRequest);

    // A rectangle from (100, 50) to (139, 79): its centre and a 40 x 30 size.
    init();
    QTest::mousePress(video, Qt::LeftButton, {}, Under(100, 50));
    QTest::mouseMove(video, Under(120, 60));
    QTest::mouseRelease(video, Qt::LeftButton, {}, Under(139, 79));
    // Both end pixels belong to the rectangle: 139 - 100 + 1 = 40 wide and 79 - 50 + 1 = 30 high.
    // The centre rounds down, (100 + 139) / 2 = 119 and (50 + 79) / 2 = 64, before it is doubled.
    QCOMPARE(Commands().targetColumn, 2 * 119);
    QCOMPARE(Commands().targetRow, 2 * 64);
    QVERIFY(Commands().sizeRequest);
    QCOMPARE(Commands().requestedWidth, 40u);
    QCOMPARE(Commands().requestedHeight, 30u);

    // Dragged up and left, past the frame's corner: the part on the frame.
    init();
    QTest::mousePress(video, Qt::LeftButton, {}, Under(10, 20));
    QTest::mouseRelease(video, Qt::LeftButton, {}, QPoint(-5, -5));
    // The release is pulled back to pixel (0, 0), leaving columns 0 to 10 and rows 0 to 20, that
    // is 11 x 21 with its centre on column 5.
    QCOMPARE(Commands().requestedWidth, 11u);
    QCOMPARE(Commands().requestedHeight, 21u);
    QCOMPARE(Commands().targetColumn, 2 * 5);

    // Outside the frame a click asks for nothing.
    init();
    // The frame covers points 0 to 351 across, so 353 lies just to the right of it.
    QTest::mouseClick(video, Qt::LeftButton, {}, QPoint(353, 100));
    QVERIFY(!Commands().targetRequest);

    // A right click stops a started tracker, and one a re-target set going.
    StartTracking();
    QTest::mouseClick(video, Qt::RightButton, {}, Under(5, 5));
    QVERIFY(!Commands().tracking && Commands().stopRequest);
    init();
    // init() has cleared the tracking flag, so the live state alone tells the window that a
    // tracker is running.
    targetTrack.state = kTracking;
    QTest::mouseClick(video, Qt::RightButton, {}, Under(5, 5));
    QVERIFY(!Commands().tracking && Commands().stopRequest && !Commands().startRequest);
  }

  void operatorKeys_data() {
    QTest::addColumn<QString>("focus");  // where the keyboard focus is
    QTest::addColumn<int>("liveState");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    // The same keys are tried from both places, since a focused button handles some keys itself
    // and the video does not.
    for (const QString focus : {"Start button", "video"}) {
      // Begins a row with the focus already filled in and returns it, so each line below streams
      // just the remaining three columns.
      const auto row = [&focus](const char* name) -> QTestData& {
        return QTest::newRow(qPrintable(focus + ": " + name)) << focus;
      };
      row("Space starts an idle tracker") << int(kIdle) << int(Qt::Key_Space) << "start";
      row("Space starts a tracker that stopped itself") << int(kStopped) << int(Qt::Key_Space) << "start";
      // With the focus on Start, an ordinary button would take Space as a press and ask for a
      // start. The expected stop shows that the operator's key wins.
      row("Space stops a tracking tracker") << int(kTracking) << int(Qt::Key_Space) << "stop";
      row("Space stops a lost tracker") << int(kLost) << int(Qt::Key_Space) << "stop";
      row("+ grows") << int(kTracking) << int(Qt::Key_Plus) << "grow";
      row("- shrinks") << int(kTracking) << int(Qt::Key_Minus) << "shrink";
    }
  }

  void operatorKeys() {
    QFETCH(QString, focus);
    QFETCH(int, liveState);
    QFETCH(int, key);
    QFETCH(QString, expected);
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    QWidget* target = focus == "video" ? window.findChild<QWidget*>(QStringLiteral("video")) : Control(window, 1000);
    if (liveState == kStopped) StartTracking();  // the start flag outlives the tracker's own stop
    {
      std::lock_guard lock(commandLock);
      // StartTracking() leaves a start request behind. It is removed here so that a request seen
      // later can come from the key alone.
      commands.startRequest = false;
    }
    targetTrack.state = liveState;
    Type(target, Qt::Key(key));

    const TrackerCommands c = Commands();
    if (expected == "start") QVERIFY(c.tracking && c.startRequest && !c.stopRequest);
    if (expected == "stop") QVERIFY(!c.tracking && c.stopRequest && !c.startRequest);
    // The request is there while the level is off again, because keyClick sends the release as
    // well. Sizing the window must not start the tracker either.
    if (expected == "grow") QVERIFY(c.growRequest && !c.growLevel && !c.tracking);
    if (expected == "shrink") QVERIFY(c.shrinkRequest && !c.shrinkLevel && !c.tracking);
    QVERIFY(window.isVisible());
  }

  void arrowKeysHoldWindowRates() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    QWidget* start = Control(window, 1000);
    start->setFocus();
    QTest::keyPress(start, Qt::Key_Right);
    QCOMPARE(Commands().columnRate, kKeyNudgeRate);
    QCOMPARE(Commands().rowRate, 0);
    QTest::keyPress(start, Qt::Key_Up);
    QCOMPARE(Commands().columnRate, kKeyNudgeRate);
    // Rows count downwards, so Up is a negative rate. The column rate set by Right stays in force
    // beside it.
    QCOMPARE(Commands().rowRate, -kKeyNudgeRate);
    // Held, the rates are sent again before the tracker would drop them.
    const uint32_t sent = Commands().rateTime;
    QTRY_VERIFY(Commands().rateTime != sent);
    QTest::keyRelease(start, Qt::Key_Right);
    QCOMPARE(Commands().columnRate, 0);
    QTest::keyRelease(start, Qt::Key_Up);
    QCOMPARE(Commands().rowRate, 0);
    // Qt normally uses arrow keys to move the focus between buttons, which would take the keys
    // away from this one halfway through.
    QCOMPARE(start, QApplication::focusWidget());  // the arrows moved no focus

    // Held while the operator turns to another window: its release never comes here.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyPress(start, Qt::Key_Left);
    QCOMPARE(Commands().columnRate, -kKeyNudgeRate);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    // Losing the activation has to clear the rate by itself. Otherwise the tracking window would
    // keep being pushed left with no key held.
    QCOMPARE(Commands().columnRate, 0);
  }

  void entriesKeepTheirKeys() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    QLineEdit* azimuth = Control<QLineEdit>(window, 1009);
    azimuth->clear();
    Type(azimuth, Qt::Key_Minus);
    Type(azimuth, Qt::Key_Space);
    Type(azimuth, Qt::Key_Left);
    // The minus and the space went into the text and Left merely moved the cursor, so none of them
    // may appear as a shrink, a start or a rate below.
    QCOMPARE(azimuth->text(), QStringLiteral("- "));
    const TrackerCommands c = Commands();
    QVERIFY(!c.shrinkRequest && !c.tracking && c.columnRate == 0);
  }

  void statusLineReportsStateRatesHeadAndBus() {
    headState.realAzimuth = 12.346;
    headState.realElevation = -1.2;
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    // Leaves a maximised or full-screen state first, in which a resize might have no effect.
    window.setWindowState(Qt::WindowNoState);
    window.resize(2400, 600);  // room for every part
    auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
    QVERIFY(status);
    QVERIFY(status->geometry().top() >= window.findChild<QWidget*>(QStringLiteral("video"))->geometry().bottom());
    targetTrack.state = kLost;
    // The lines break between parts.
    const auto text = [status] {
      // The label holds rich text that may wrap. Turning it into plain text with " | " for each
      // line break lets the checks below work wherever the lines break.
      return QTextDocumentFragment::fromHtml(status->text()).toPlainText().replace(QChar('\n'), QStringLiteral(" | "));
    };
    // Waits for the text to change, since the state was set after the window had opened.
    QTRY_VERIFY(text().startsWith("Lost, low confidence 0.00 | "));
    for (const char* part : {"no video: no/such/%04d.png: no such folder: no/such", "capture 0.0 fps",
                             "tracking 0.0 fps", "head az 12.35 el -1.20", "not connected"})
      QVERIFY2(text().contains(part), qPrintable(text()));
    const QString notice = window.findChild<VideoSurface*>(QStringLiteral("video"))->Notice();
    QCOMPARE(notice, QStringLiteral("Failed to open Image Sequence!\nno/such/%04d.png\nno such folder: no/such"));
    // init() doesn't touch the head's angles, so they are put back here for the tests that follow.
    headState.realAzimuth = 0;
    headState.realElevation = 0;
  }

  void realPositionShowsTheHeadsAngles_data() {
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("elevation");
    QTest::addColumn<QString>("azimuthText");
    QTest::addColumn<QString>("elevationText");
    QTest::newRow("before any head message") << 0.0 << 0.0 << "0.00"
                                             << "0.00";
    // Shows both directions: missing decimals are filled up, -5.5 to "-5.50", and extra ones
    // rounded, 123.456 to "123.46".
    QTest::newRow("two decimals") << -5.5 << 123.456 << "-5.50"
                                  << "123.46";
  }

  void realPositionShowsTheHeadsAngles() {
    QFETCH(double, azimuth);
    QFETCH(double, elevation);
    QFETCH(QString, azimuthText);
    QFETCH(QString, elevationText);
    headState.realAzimuth = azimuth;
    headState.realElevation = elevation;
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    // The angles were stored before the window was built; pressing this button is what the test
    // relies on to bring them into the two fields.
    Click(window, 1006);
    QCOMPARE(Control(window, 1011)->text(), azimuthText);
    QCOMPARE(Control(window, 1012)->text(), elevationText);
    headState.realAzimuth = 0;
    headState.realElevation = 0;
  }

  void rotateStartsTheWalkFromTheEntries_data() {
    QTest::addColumn<QString>("azimuthEntry");
    QTest::addColumn<QString>("elevationEntry");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("elevation");
    QTest::newRow("-90 and 10") << "-90"
                                << "10" << -90.0 << 10.0;
    QTest::newRow("not a number gives 0") << "abc"
                                          << "7" << 0.0 << 7.0;
    QTest::newRow("empty gives 0") << "-5"
                                   << "" << -5.0 << 0.0;
    // Rotate passes on what was entered, even beyond a full turn, whereas Enter refuses 360 in the
    // same fields.
    QTest::newRow("no range check") << "400"
                                    << "-720" << 400.0 << -720.0;
  }

  void rotateStartsTheWalkFromTheEntries() {
    QFETCH(QString, azimuthEntry);
    QFETCH(QString, elevationEntry);
    QFETCH(double, azimuth);
    QFETCH(double, elevation);
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    // After start-up, which plugs in the real walk.
    RegisterCalibrationWalk({nullptr, nullptr, RecordWalkRequest});
    requests = 0;
    Control<QLineEdit>(window, 1009)->setText(azimuthEntry);
    Control<QLineEdit>(window, 1010)->setText(elevationEntry);
    Click(window, 1007);
    // Takes the recorder out again, so that no later action in this process ends up in it.
    RegisterCalibrationWalk({});

    // One press must make exactly one request; the angles alone would not reveal a second.
    QCOMPARE(requests, 1);
    QCOMPARE(requestedAzimuth, azimuth);
    QCOMPARE(requestedElevation, elevation);
    QCOMPARE(Control<QCheckBox>(window, 1008)->text(), QStringLiteral("COMPLETE"));
    QVERIFY(!Control<QCheckBox>(window, 1008)->isEnabled());
  }

  void gridListIsSortedAsTextAndSetsTheGridPointCount() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    QComboBox* list = Control<QComboBox>(window, 1017);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    // Compared as text, "9" follows "49" because its first character is larger. The position in
    // the list therefore says nothing about the size of the number.
    QCOMPARE(items, QStringList({"25", "36", "49", "9"}));
    QCOMPARE(list->currentText(), QStringLiteral("25"));
    QCOMPARE(calibrationWalk.request.gridPointCount.load(), 25);

    // End selects the last entry, which is "9" in text order, and Up from there leads to "49". The
    // shared count has to follow the keyboard as it does the mouse.
    Type(list, Qt::Key_End);
    QCOMPARE(list->currentText(), QStringLiteral("9"));
    QCOMPARE(calibrationWalk.request.gridPointCount.load(), 9);
    Type(list, Qt::Key_Up);
    QCOMPARE(calibrationWalk.request.gridPointCount.load(), 49);
  }

  void calibrateRunsTheRegisteredDialog() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    Click(window, 1018);  // nothing registered: nothing opens

    QWidget* owner = nullptr;
    window.SetCalibrateAction([&owner](QWidget& w) { owner = &w; });
    Click(window, 1018);
    // The action receives the window itself, so a dialog it opens can use that as its parent.
    QCOMPARE(owner, &window);
  }

  void refusedEnterKeepsEverythingRunning_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("entry");
    // The limits are exclusive: 360 and -360 are refused, while -359 is accepted further down.
    QTest::newRow("azimuth 360") << 1009 << "360";
    QTest::newRow("azimuth -360") << 1009 << "-360";
    QTest::newRow("elevation not a number") << 1010 << "abc";
    // Enter refuses an empty field, although Rotate reads one as 0.
    QTest::newRow("elevation empty") << 1010 << "";
  }

  void refusedEnterKeepsEverythingRunning() {
    QFETCH(int, id);
    QFETCH(QString, entry);
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    // Counted with the window open, so that a refused Enter can be shown to have ended no thread
    // and added none.
    const int running = ThreadCount();
    QVERIFY(running > idleThreads_);

    QLineEdit* edit = Control<QLineEdit>(window, id);
    edit->setText(entry);
    QString message;
    // Must be set up before the key is sent, because the key event doesn't return until the
    // message box has closed.
    AnswerNextMessageBox(message);
    Type(edit, Qt::Key_Return);
    QCOMPARE(message, QStringLiteral("Please enter an integer between -359 and 359."));
    QVERIFY(window.isVisible());
    QCOMPARE(ThreadCount(), running);

    // Corrected, Enter closes for real and stops everything.
    edit->setText("-359");
    Type(edit, Qt::Key_Return);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
    // Compared at once, without waiting: the threads must have ended by the time the key event
    // returns.
    QCOMPARE(ThreadCount(), idleThreads_);
  }

  void everyCloseStopsEveryThread_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Esc") << "Esc" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close box" << int(QDialog::Rejected);
    QTest::newRow("Enter") << "Enter" << int(QDialog::Accepted);
    QTest::newRow("remote close request") << "remote" << int(QDialog::Rejected);
    QTest::newRow("SIGTERM") << "SIGTERM" << int(QDialog::Rejected);
    QTest::newRow("SIGINT") << "SIGINT" << int(QDialog::Rejected);
  }

  void everyCloseStopsEveryThread() {
    QFETCH(QString, how);
    QFETCH(int, result);
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    QVERIFY(ThreadCount() > idleThreads_);

    if (how == "Esc") Type(Control(window, 1000), Qt::Key_Escape);
    if (how == "close box") window.close();
    if (how == "Enter") Type(Control<QLineEdit>(window, 1009), Qt::Key_Return);
    // The request comes from another thread, and join() ends before the window is looked at. The
    // closing itself is left to the event loop that QTRY_VERIFY runs below.
    if (how == "remote") std::thread(RequestClose).join();
    // raise() delivers the signal to the calling thread, here the GUI thread. The SIGINT case
    // below sends it to the whole process from a second thread instead.
    if (how == "SIGTERM") std::raise(SIGTERM);
    if (how == "SIGINT") std::thread([] { kill(getpid(), SIGINT); }).join();
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.result(), result);
    // Once the window is hidden the threads must already be gone, so this comparison doesn't wait
    // either.
    QCOMPARE(ThreadCount(), idleThreads_);
  }

  void signalsCloseTheCalibrationDialogFirst() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    bool returned = false;
    window.SetCalibrateAction([&returned](QWidget& owner) {
      QDialog calibration(&owner);
      // Armed before exec(), so the signal arrives while the inner dialog's event loop is running.
      QTimer::singleShot(50, [] { std::raise(SIGTERM); });
      calibration.exec();
      returned = true;
    });
    Click(window, 1018);
    // Click() can return only after exec() has, so reaching this check at all means that the
    // signal closed the inner dialog. The main window is given time to follow.
    QVERIFY(returned);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(ThreadCount(), idleThreads_);
  }

  // Where the focus is when Enter (the main one or the keypad's) closes the window.
  void enterClosesFromTheEntriesAndTheVideo_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("keypad");
    QTest::newRow("azimuth entry") << "1009" << false;
    QTest::newRow("azimuth entry, keypad") << "1009" << true;
    QTest::newRow("elevation entry") << "1010" << false;
    QTest::newRow("video") << "video" << false;
    QTest::newRow("video, keypad") << "video" << true;
  }

  void enterClosesFromTheEntriesAndTheVideo() {
    QFETCH(QString, focus);
    QFETCH(bool, keypad);
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    QWidget* target = focus == "video" ? static_cast<QWidget*>(window.findChild<VideoSurface*>(QStringLiteral("video")))
                                       : Control<QWidget>(window, focus.toInt());
    QVERIFY(target);
    target->setFocus();
    // Qt reports the keypad's key as Key_Enter with the keypad modifier and the main one as
    // Key_Return; both must close the window.
    QTest::keyClick(target, keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Accepted));
  }

  void enterOnAFocusedButtonPressesIt() {
    COrbivexDlg window(kParameterFile);
    QVERIFY(Open(window));
    // The exception to closing by Enter: with the focus on a button the key presses that button,
    // so tracking starts and the window stays open.
    Type(Control(window, 1000), Qt::Key_Return);
    QVERIFY(Commands().tracking);
    QVERIFY(window.isVisible());
  }
};

// Supplies a main with a QApplication, which must exist before initTestCase() counts the threads
// and before any window is built.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
