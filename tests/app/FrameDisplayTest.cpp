// The picture the operator sees: overlay geometry, the frame label, the
// frame fitted to the surface with clicks mapped back to its pixels, and the
// hand-over from the capture thread to the video surface.
#include <QtTest>
#include <atomic>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "app/VideoSurface.h"
#include "app/WindowDisplay.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "platform/Event.h"
#include "settings/ParameterSet.h"
#include "video/FrameOverlay.h"
#include "video/PictureFit.h"

namespace {

// Checks the way from numbers to screen in layers. The geometry calls (ComposeOverlay, FitPicture,
// SurfaceToFrame) are compared with hand-worked values, the drawing calls are checked on cv::Mat
// pixels, and whole frames go through WindowDisplay::ShowFrame on a second thread and are read
// back by grabbing the widget. The surface tests share the globals parameters and targetTrack:
// ShowSurface resets the parameters and moves the outlines away, so a test must set its own
// tracking window after that call. The GUI thread has to keep handling events while a frame is
// handed over, except where a test withholds them on purpose.
QPoint ToQPoint(SurfacePoint p) { return {p.x, p.y}; }
QColor ToQColor(OverlayColour c) { return {c.red, c.green, c.blue}; }

// Puts every outline far outside the surface, so the picture alone is seen.
void MoveOverlaysAway() {
  // The reset has to come first, or it would undo the two positions set below it.
  ResetParameters();
  parameters.tracking_row = -1000;
  parameters.tracking_col = -1000;
  // These three markers are held in targetTrack rather than in parameters, so they are moved one
  // by one.
  for (Marker* m : {&targetTrack.centreMarker, &targetTrack.compensatedMarker, &targetTrack.predictedMarker}) {
    m->row = -1000;
    m->col = -1000;
  }
}

// Shows one frame through the display as the capture thread would.
void ShowThroughDisplay(WindowDisplay& display, cv::Mat& frame) {
  // Nobody sets this event, so ShowFrame can't end its wait through it; the hand-over itself has
  // to succeed.
  Event stop;
  // Written by the capture thread and polled by the GUI thread, hence atomic.
  std::atomic<bool> shown = false;
  std::thread capture([&] {
    display.ShowFrame(frame, "1", stop);
    shown = true;
  });
  // Polls while running the event loop, which lets the surface answer the waiting ShowFrame.
  // Joining straight away would block the GUI thread that the capture thread is waiting for.
  QTRY_VERIFY(shown);
  capture.join();
}

// A surface on the screen, with every outline far outside it.
bool ShowSurface(VideoSurface& surface, int width, int height) {
  MoveOverlaysAway();
  surface.resize(width, height);
  surface.show();
  // False when the window doesn't appear in time; callers wrap the call in QVERIFY so that the
  // test ends there instead of grabbing an unexposed surface.
  return QTest::qWaitForWindowExposed(&surface);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table for the
// slot named without that ending, which then runs once per row.
class FrameDisplayTest : public QObject {
  Q_OBJECT

 private slots:
  void overlayGeometry_data() {
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("state");
    QTest::addColumn<QPoint>("target");  // tracking_col, tracking_row
    QTest::addColumn<int>("window");     // window_width = window_height
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    QTest::addColumn<QColor>("colour");

    const QColor yellow(255, 255, 0), green(0, 255, 0), magenta(255, 0, 255), red(255, 0, 0);
    // The origin is half the spare room: (1280 - 704) / 2 = 288 and (1000 - 576) / 2 = 212. The
    // box starts at column 288 + 100 - 10 = 378 and at row 212 + 50 - 10 - 1 = 251, one row higher
    // than plain centring gives, and ends 20 further on at (398, 271).
    QTest::newRow("704x576 centred in 1280x1000, idle")
        << QSize(1280, 1000) << QSize(704, 576) << 0 << QPoint(100, 50) << 20 << QPoint(288, 212) << QPoint(378, 251)
        << QPoint(398, 271) << yellow;
    QTest::newRow("offsets 0, acquiring") << QSize(704, 576) << QSize(704, 576) << 1 << QPoint(100, 50) << 20
                                          << QPoint(0, 0) << QPoint(90, 39) << QPoint(110, 59) << green;
    // Half the spare room would be negative here, (640 - 704) / 2 = -32, but the origin stays at 0
    // and the box lies where it would with no offset.
    QTest::newRow("picture larger than the surface, tracking")
        << QSize(640, 480) << QSize(704, 576) << 2 << QPoint(100, 50) << 20 << QPoint(0, 0) << QPoint(90, 39)
        << QPoint(110, 59) << green;
    // Three spare pixels each way give an offset of 1, which moves the box of the previous rows
    // from (90, 39) to (91, 40).
    QTest::newRow("odd spare room rounds down, lost")
        << QSize(707, 579) << QSize(704, 576) << 3 << QPoint(100, 50) << 20 << QPoint(1, 1) << QPoint(91, 40)
        << QPoint(111, 60) << magenta;
    QTest::newRow("state 4 is red") << QSize(704, 576) << QSize(704, 576) << 4 << QPoint(100, 50) << 20 << QPoint(0, 0)
                                    << QPoint(90, 39) << QPoint(110, 59) << red;
    // Half of 21 is taken as 10, so the top left is the same as for 20, while the full 21 is added
    // to reach the other corner: 90 + 21 = 111 and 39 + 21 = 60.
    QTest::newRow("odd window, stopped") << QSize(704, 576) << QSize(704, 576) << 5 << QPoint(100, 50) << 21
                                         << QPoint(0, 0) << QPoint(90, 39) << QPoint(111, 60) << red;
    QTest::newRow("unknown state is red") << QSize(704, 576) << QSize(704, 576) << -1 << QPoint(100, 50) << 20
                                          << QPoint(0, 0) << QPoint(90, 39) << QPoint(110, 59) << red;
  }

  void overlayGeometry() {
    QFETCH(QSize, surface);
    QFETCH(QSize, picture);
    QFETCH(int, state);
    QFETCH(QPoint, target);
    QFETCH(int, window);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    QFETCH(QColor, colour);

    OverlayInputs in;
    in.track.state = state;
    in.track.col = target.x();
    in.track.row = target.y();
    in.track.windowWidth = in.track.windowHeight = static_cast<unsigned>(window);
    const FrameOverlay overlay =
        ComposeOverlay(surface.width(), surface.height(), picture.width(), picture.height(), in);

    QCOMPARE(ToQPoint(overlay.pictureOrigin), origin);
    // Outline 0 is the tracking window; the markers follow as 1 to 3.
    const Outline& box = overlay.outlines[0].points;
    const QPoint bottomLeft(topLeft.x(), bottomRight.y()), topRight(bottomRight.x(), topLeft.y());
    // The five points run down the left side, along the bottom, up the right side and back to the
    // start, so joining them in order closes the box.
    QCOMPARE(ToQPoint(box[0]), topLeft);
    QCOMPARE(ToQPoint(box[1]), bottomLeft);
    QCOMPARE(ToQPoint(box[2]), bottomRight);
    QCOMPARE(ToQPoint(box[3]), topRight);
    QCOMPARE(ToQPoint(box[4]), topLeft);
    QCOMPARE(ToQColor(overlay.outlines[0].colour), colour);
  }

  void markersAreFourPixelSquaresInTheirColours() {
    OverlayInputs in;
    // The window size matters for the markers too: half of it, 10, is subtracted from their
    // positions below.
    in.track.windowWidth = in.track.windowHeight = 20;
    in.centreMarker = {30, 40};
    in.compensatedMarker = {50, 60};
    in.predictedMarker = {70, 80};
    const FrameOverlay overlay = ComposeOverlay(1280, 1000, 704, 576, in);

    // (row 40, col 30) at offsets (288, 212): left 30 + 288 - 2 - 10, top 40 + 212 - 3 - 10.
    const Outline& centre = overlay.outlines[1].points;
    const QList<QPoint> expected{{306, 239}, {306, 243}, {310, 243}, {310, 239}, {306, 239}};
    for (int i = 0; i < 5; ++i) QCOMPARE(ToQPoint(centre[i]), expected[i]);
    // Same sum for the other two: 50 + 288 - 12 = 326 and 60 + 212 - 13 = 259, then 70 + 288 - 12
    // = 346 and 80 + 212 - 13 = 279.
    QCOMPARE(ToQPoint(overlay.outlines[2].points[0]), QPoint(326, 259));
    QCOMPARE(ToQPoint(overlay.outlines[3].points[0]), QPoint(346, 279));
    QCOMPARE(ToQColor(overlay.outlines[1].colour), QColor(255, 255, 0));
    QCOMPARE(ToQColor(overlay.outlines[2].colour), QColor(255, 0, 255));
    QCOMPARE(ToQColor(overlay.outlines[3].colour), QColor(0, 0, 255));
  }

  void labelIsRedAtTwentyEighty() {
    auto drawn = [](const std::string& text) {
      cv::Mat frame(576, 704, CV_8UC3, cv::Scalar::all(0));
      DrawFrameLabel(frame, text);
      return frame;
    };
    const cv::Mat seven = drawn("7");
    cv::Mat red;
    // OpenCV keeps the channels as blue, green, red, so this range picks out full red alone.
    cv::inRange(seven, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), red);
    cv::Mat lit;
    // Takes in each pixel with at least 1 in its red channel. A smoothed edge, say (0, 0, 128),
    // would be counted here but not in the mask above, and the two counts would differ.
    cv::inRange(seven, cv::Scalar(0, 0, 1), cv::Scalar(255, 255, 255), lit);
    QCOMPARE(cv::countNonZero(lit), cv::countNonZero(red));  // pure red, no blended edges
    const cv::Rect box = cv::boundingRect(red);
    QVERIFY(box.area() > 0);
    // The glyph may begin a few pixels right of column 20, because fonts leave a margin beside a
    // digit.
    QVERIFY2(box.x >= 20 && box.x < 26, qPrintable(QString::number(box.x)));
    // The last row of the digit is y + height - 1; it must lie within two rows of the baseline at
    // 80.
    QVERIFY2(std::abs(box.y + box.height - 1 - 80) <= 2, qPrintable(QString::number(box.y + box.height)));
    // A largest difference above 0 means that at least one pixel differs, so the text passed in
    // really decides what is drawn.
    QVERIFY(cv::norm(seven, drawn("8"), cv::NORM_INF) > 0);
  }

  void templateShowsInTheTopLeftCorner() {
    cv::Mat frame(40, 50, CV_8UC3, cv::Scalar::all(9));
    DrawTemplateCorner(frame, cv::Mat());
    // An empty template leaves the picture as it was. Reshaping to one channel makes the
    // comparison cover all three values of each pixel.
    QCOMPARE(cv::countNonZero(frame.reshape(1) != 9), 0);
    cv::Mat snapshot(61, 61, CV_8UC3, cv::Scalar(1, 2, 3));
    DrawTemplateCorner(frame, snapshot);  // clipped to the picture
    QCOMPARE(frame.at<cv::Vec3b>(39, 49), cv::Vec3b(1, 2, 3));
    cv::Mat big(100, 100, CV_8UC3, cv::Scalar::all(9));
    DrawTemplateCorner(big, snapshot);
    // Pixel 60 is the last one of the 61 x 61 snapshot in each direction; row 61 is the first one
    // left untouched.
    QCOMPARE(big.at<cv::Vec3b>(60, 60), cv::Vec3b(1, 2, 3));
    QCOMPARE(big.at<cv::Vec3b>(61, 0), cv::Vec3b(9, 9, 9));
  }

  // A 60 x 20 window on (150, 100) of a black frame shown at its native size:
  // its top edge is whole while the tracker is sure, broken while it is not.
  void windowOutlineIsDashedWhileConfidenceIsLow_data() {
    QTest::addColumn<double>("confidence");
    QTest::addColumn<bool>("dashed");
    QTest::newRow("sure") << 0.9 << false;
    // The limit itself still counts as sure: the outline breaks up only below kLowConfidence.
    QTest::newRow("at the mark") << kLowConfidence << false;
    QTest::newRow("low") << 0.3 << true;
  }

  void windowOutlineIsDashedWhileConfidenceIsLow() {
    QFETCH(double, confidence);
    QFETCH(bool, dashed);
    VideoSurface surface(nullptr);
    QVERIFY(ShowSurface(surface, 200, 200));
    // Set after ShowSurface, which would otherwise push the window back outside the picture.
    parameters.tracking_row = 150;
    parameters.tracking_col = 100;
    parameters.window_width = 60;
    parameters.window_height = 20;
    targetTrack.state = kTracking;
    {
      // The published values are guarded by reportLock, so the test takes it as well.
      std::lock_guard lock(reportLock);
      targetTrack.published.confidence = confidence;
    }
    cv::Mat frame(200, 200, CV_8UC3, cv::Scalar::all(0));
    WindowDisplay display(surface);
    display.SetFitMode(FitMode::kNative);
    ShowThroughDisplay(display, frame);
    // The track is shared by all tests, so it goes back to idle once the frame is drawn.
    targetTrack.state = kIdle;

    const QImage seen = surface.grab().toImage();
    int gaps = 0;
    // The top edge lies on row 150 - 10 - 1 = 139 and spans columns 70 to 130. The scan keeps five
    // columns away from the corners, where the side edges would hide a gap, and accepts green up
    // to two rows above or below. A column without green counts as a gap.
    for (int x = 75; x <= 125; ++x) {
      bool green = false;
      for (int y = 137; y <= 141; ++y) green = green || seen.pixelColor(x, y) == QColor(0, 255, 0);
      if (!green) ++gaps;
    }
    QCOMPARE(gaps > 0, dashed);
  }

  void oddWidthFrameIsShownStraightAtItsOffsets() {
    VideoSurface surface(nullptr);
    QVERIFY(ShowSurface(surface, 120, 80));

    // 101 pixels of 3 bytes: rows that do not start at 4-byte boundaries.
    cv::Mat frame(50, 101, CV_8UC3);
    // Each pixel carries its own position, column in blue and row in green. A row is 303 bytes
    // long; reading it as if padded to 304 would slant the picture and show up as wrong colours.
    for (int r = 0; r < frame.rows; ++r)
      for (int c = 0; c < frame.cols; ++c) frame.at<cv::Vec3b>(r, c) = cv::Vec3b(c, r, 200);

    WindowDisplay display(surface);
    display.SetFitMode(FitMode::kNative);
    ShowThroughDisplay(display, frame);

    const QImage seen = surface.grab().toImage();
    // Gives (9, 15): the 19 spare columns round down.
    const QPoint origin((120 - 101) / 2, (80 - 50) / 2);
    for (QPoint p : {QPoint(0, 0), QPoint(100, 0), QPoint(37, 20), QPoint(0, 49), QPoint(100, 49)})
      QCOMPARE(seen.pixelColor(origin + p), QColor(200, p.y(), p.x()));
    // One step diagonally beyond the first and last pixel there must be background, so the frame
    // is neither shifted nor stretched.
    QCOMPARE(seen.pixelColor(origin - QPoint(1, 1)), surface.Background());
    QCOMPARE(seen.pixelColor(origin + QPoint(101, 50)), surface.Background());
  }

  void clicksMapBackToFramePixels_data() {
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<QRect>("drawn");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<QPoint>("pixel");  // column, row; (-1, -1) outside the frame

    const QSize pal(704, 576);
    // Worked out by hand. 1000 / 704 enlarges 576 rows to 818, leaving (1000 - 818) / 2 = 91
    // above. On the wide surface the height decides: 500 / 576 brings 704 columns to 611, with
    // (1920 - 611) / 2 = 654 on the left.
    const QRect square(0, 91, 1000, 818), wide(654, 0, 611, 500);
    QTest::newRow("square surface, centre")
        << QSize(1000, 1000) << pal << true << square << QPoint(500, 500) << QPoint(352, 288);
    QTest::newRow("square surface, first pixel")
        << QSize(1000, 1000) << pal << true << square << QPoint(0, 91) << QPoint(0, 0);
    QTest::newRow("square surface, last pixel")
        << QSize(1000, 1000) << pal << true << square << QPoint(999, 908) << QPoint(703, 575);
    QTest::newRow("square surface, above the frame")
        << QSize(1000, 1000) << pal << true << square << QPoint(500, 90) << QPoint(-1, -1);
    QTest::newRow("square surface, below the frame")
        << QSize(1000, 1000) << pal << true << square << QPoint(500, 909) << QPoint(-1, -1);
    QTest::newRow("wide surface, first pixel")
        << QSize(1920, 500) << pal << true << wide << QPoint(654, 0) << QPoint(0, 0);
    QTest::newRow("wide surface, left of the frame")
        << QSize(1920, 500) << pal << true << wide << QPoint(653, 0) << QPoint(-1, -1);
    // The middle of the drawn pixel is what counts: 610.5 * 704 / 611 gives 703, whereas its left
    // edge, 610 * 704 / 611, would give 702 and the last column could not be clicked.
    QTest::newRow("wide surface, last pixel")
        << QSize(1920, 500) << pal << true << wide << QPoint(1264, 499) << QPoint(703, 575);
    // Two frame pixels share one drawn pixel here, and the middle selects the second: 10.5 * 2 =
    // 21 and 20.5 * 2 = 41.
    QTest::newRow("half size") << QSize(352, 288) << pal << true << QRect(0, 0, 352, 288) << QPoint(10, 20)
                               << QPoint(21, 41);
    QTest::newRow("four times") << QSize(704, 576) << QSize(176, 144) << true << QRect(0, 0, 704, 576)
                                << QPoint(203, 243) << QPoint(50, 60);
    // The width sets the scale, 707 / 176, which makes 144 rows 578 high. The one spare row halves
    // to 0, so the picture starts at the top.
    QTest::newRow("odd surface, filled across")
        << QSize(707, 579) << QSize(176, 144) << true << QRect(0, 0, 707, 578) << QPoint(4, 4) << QPoint(1, 1);
    QTest::newRow("native, centred") << QSize(1280, 1000) << pal << false << QRect(288, 212, 704, 576)
                                     << QPoint(388, 262) << QPoint(100, 50);
    // The drawn rectangle keeps the frame's full size and reaches past the surface; clicks map one
    // to one.
    QTest::newRow("native, larger than the surface")
        << QSize(640, 480) << pal << false << QRect(0, 0, 704, 576) << QPoint(639, 479) << QPoint(639, 479);
  }

  void clicksMapBackToFramePixels() {
    QFETCH(QSize, surface);
    QFETCH(QSize, frame);
    QFETCH(bool, fitted);
    QFETCH(QRect, drawn);
    QFETCH(QPoint, click);
    QFETCH(QPoint, pixel);
    const PictureFit fit = FitPicture(fitted ? FitMode::kFit : FitMode::kNative, surface.width(), surface.height(),
                                      frame.width(), frame.height());
    QCOMPARE(QRect(fit.x, fit.y, fit.width, fit.height), drawn);
    const std::optional<FramePixel> mapped = SurfaceToFrame(fit, click.x(), click.y());
    // No value means outside the frame, written as (-1, -1) in the table because no pixel has that
    // position.
    QCOMPARE(mapped ? QPoint(mapped->col, mapped->row) : QPoint(-1, -1), pixel);
  }

  // Enlarged, every frame pixel is hit by the drawn pixels under it and by no others.
  void everyEnlargedPixelMapsBackToItself() {
    // One exact enlargement by four and three uneven ones, where the drawn pixels per frame pixel
    // vary.
    for (QSize surface : {QSize(704, 576), QSize(1000, 1000), QSize(1920, 500), QSize(1409, 1153)}) {
      const int cols = 176, rows = 144;
      const PictureFit fit = FitPicture(FitMode::kFit, surface.width(), surface.height(), cols, rows);
      int expected = 0;
      for (int x = fit.x; x < fit.x + fit.width; ++x) {
        // Reading the result without a check is fine here, as x and fit.y stay inside the drawn
        // rectangle.
        const int col = SurfaceToFrame(fit, x, fit.y)->col;
        // From one drawn pixel to the next the column stays or goes up by one, so none is skipped
        // and none comes back.
        QVERIFY2(col == expected || col == expected + 1, qPrintable(QString("%1 at x %2").arg(col).arg(x)));
        expected = col;
      }
      QCOMPARE(expected, cols - 1);
      for (int c = 0; c < cols; ++c) {
        // The drawn pixel in the middle of frame column c. At four times, column 1 covers 4 to 7
        // and this gives 3 * 704 / 352 = 6.
        const int centre = fit.x + (2 * c + 1) * fit.width / (2 * cols);
        QCOMPARE(SurfaceToFrame(fit, centre, fit.y)->col, c);
      }
      // The clamped version answers outside the frame too, with the nearest edge pixel: far left
      // and far below gives column 0 and the last row.
      QCOMPARE(SurfaceToFrameClamped(fit, -50, 100000), (FramePixel{0, rows - 1}));
    }
  }

  void fittedFrameAndOverlaysScaleAlike() {
    VideoSurface surface(nullptr);
    QVERIFY(ShowSurface(surface, 300, 170));  // 100 x 50 frames fit three times, 10 rows spare
    cv::Mat frame(50, 100, CV_8UC3);
    for (int r = 0; r < frame.rows; ++r)
      for (int c = 0; c < frame.cols; ++c) frame.at<cv::Vec3b>(r, c) = cv::Vec3b(2 * c, 4 * r, 200);
    // Tracking window at columns 60..80, rows 19..39 of the frame (tracking_col 70, tracking_row 30).
    parameters.tracking_col = 70;
    parameters.tracking_row = 30;
    parameters.window_width = parameters.window_height = 20;
    targetTrack.state = kTracking;

    // No fit mode is set, so this also checks that a new display fits the frame to the surface.
    WindowDisplay display(surface);
    ShowThroughDisplay(display, frame);
    targetTrack.state = kIdle;

    // The width allows 3 times and the height 3.4, so 3 is used: 300 x 150, with 10 of the 20
    // spare rows above.
    QCOMPARE(surface.ShownFit(), (PictureFit{0, 10, 300, 150, 100, 50}));
    const QImage seen = surface.grab().toImage();
    // A frame pixel's middle, three times enlarged, away from the label and the outlines.
    QCOMPARE(seen.pixelColor(3 * 10 + 1, 10 + 3 * 45 + 1), QColor(200, 4 * 45, 2 * 10));
    QCOMPARE(seen.pixelColor(3 * 95 + 1, 10 + 3 * 5 + 1), QColor(200, 4 * 5, 2 * 95));
    QCOMPARE(seen.pixelColor(150, 5), surface.Background());
    // The outline's left edge, three times as far and as thick: frame column 60, rows 19..39.
    const QColor green(0, 255, 0);
    // Column 60 of the frame starts at 180 on the surface. Green at 180 and 178 but not at 175
    // shows a line thicker than one pixel yet bounded; the three rows keep clear of the corners.
    for (int row : {25, 30, 35}) {
      QCOMPARE(seen.pixelColor(3 * 60, 10 + 3 * row), green);
      QCOMPARE(seen.pixelColor(3 * 60 - 2, 10 + 3 * row), green);
      QVERIFY(seen.pixelColor(3 * 60 - 5, 10 + 3 * row) != green);
    }
  }

  void stopEndsTheWaitWhenTheWindowDoesNotAnswer() {
    VideoSurface surface(nullptr);
    QVERIFY(ShowSurface(surface, 64, 48));

    WindowDisplay display(surface);
    cv::Mat frame(48, 64, CV_8UC3, cv::Scalar::all(0));
    Event stop;
    // The GUI thread processes no events while the capture thread waits.
    std::thread capture([&] { display.ShowFrame(frame, "1", stop); });
    // May come before or during the wait in ShowFrame; the call has to return in both cases.
    stop.Set();
    // Blocks the GUI thread without handling events, so the test would hang here if ShowFrame paid
    // no heed to the stop event.
    capture.join();
    QVERIFY(stop.TryConsume());  // still signalled for the capture thread's own checks
    // Lets the window deal with anything the capture thread left queued while the display and the
    // frame still exist.
    QCoreApplication::processEvents();
  }
};

// Supplies a main with a QApplication, which the widgets need before they can be built.
QTEST_MAIN(FrameDisplayTest)
#include "FrameDisplayTest.moc"
