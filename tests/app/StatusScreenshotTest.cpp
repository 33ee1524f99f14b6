// The operator window on a real X server (Xvfb) at 640 pixels wide: a
// screenshot of the status line shows it whole, the state first, nothing run
// into its right edge, and the missing video said on the video area.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSizeGrip>
#include <QTextDocumentFragment>
#include <QtTest>
#include <fstream>

#include "app/OrbivexDlg.h"
#include "app/StartUp.h"
#include "app/VideoSurface.h"

class StatusScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs in stages that depend on each other: the window is shown, brought to its final width and
  // refreshed there before its text is measured and its pixels are read.
  void statusLineIsWholeAt640Pixels() {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the window is given its name.
    std::ofstream("screenshot_parameters.par") << "data_path = no/such/%04d.png\nCAN_interface = slcan:/no/such/tty\n";
    COrbivexDlg window("screenshot_parameters.par");
    window.setWindowState(Qt::WindowNoState);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(640, 480);
    auto* status = window.findChild<QLabel*>(QStringLiteral("status"));
    auto* video = window.findChild<VideoSurface*>(QStringLiteral("video"));
    QVERIFY(status && video);
    // The message arrives while the event loop runs, so the test polls for it instead of reading
    // the label once.
    QTRY_VERIFY_WITH_TIMEOUT(status->text().contains(QStringLiteral("no video")), 5000);
    QTRY_COMPARE(window.width(), 640);
    QTest::qWait(700);  // a refresh at the final width

    // The label holds rich text; its markup must go before the lines are split and measured.
    const QString plain = QTextDocumentFragment::fromHtml(status->text()).toPlainText();
    QVERIFY2(plain.startsWith(QStringLiteral("Idle")), qPrintable(plain));
    QVERIFY2(plain.contains(QStringLiteral("not connected")), qPrintable(plain));
    const QStringList lines = plain.split(QChar('\n'));
    QVERIFY(lines.size() <= 2);
    for (const QString& line : lines)
      QVERIFY2(status->fontMetrics().horizontalAdvance(line) <= status->width(), qPrintable(line));
    QVERIFY2(status->height() >= 2 * status->fontMetrics().lineSpacing(), "room for two lines");
    QVERIFY(status->geometry().right() < window.width());

    const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
    shot.save(QStringLiteral("status_640.png"));
    // The label's geometry is used directly as pixel positions in the shot, which relies on its
    // parent starting at the window's corner and on one image pixel per logical pixel.
    const QRect area = status->geometry();
    // The top right corner must be free of text, since every pixel that differs from it counts as
    // ink.
    const QColor background = shot.pixelColor(area.right(), area.top());
    auto* grip = window.findChild<QSizeGrip*>();
    // An empty rectangle contains no point, so without a size grip nothing is left out.
    const QRect gripArea = grip ? grip->geometry() : QRect();
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        if (shot.pixelColor(x, y) == background || gripArea.contains(x, y)) continue;
        ++inked;
        // The last three columns must stay blank, as right() is itself the last column inside the
        // label.
        QVERIFY2(
            x < area.right() - 2,
            qPrintable(
                QStringLiteral("text at x %1 runs into the status line's right edge at %2").arg(x).arg(area.right())));
      }
    }
    // Without this a blank screenshot would pass the edge check.
    QVERIFY2(inked > 100, "the screenshot shows the status text");
    QCOMPARE(video->Notice().split(QChar('\n')).first(), QStringLiteral("Failed to open Image Sequence!"));
    window.reject();
  }
};

QTEST_MAIN(StatusScreenshotTest)
#include "StatusScreenshotTest.moc"
