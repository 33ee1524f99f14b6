/*
 * Turns the tracker's values into four closed outlines in surface coordinates, and draws a label
 * and a template straight into the picture. ComposeOverlay takes the picture's place from
 * FitPicture at native size and adds that origin to the window and the markers, so they move with
 * a centred picture. The label and the template use picture coordinates and need no origin.
 */
#include "video/FrameOverlay.h"

#include <opencv2/imgproc.hpp>

#include "video/PictureFit.h"

namespace {

constexpr OverlayColour kYellow{255, 255, 0};
constexpr OverlayColour kGreen{0, 255, 0};
constexpr OverlayColour kMagenta{255, 0, 255};
constexpr OverlayColour kBlue{0, 0, 255};
constexpr OverlayColour kRed{255, 0, 0};
constexpr int kMarkerSize = 4;

Outline Box(int left, int top, int width, int height) {
  return {{{left, top}, {left, top + height}, {left + width, top + height}, {left + width, top}, {left, top}}};
}

}  // namespace

OverlayColour TrackingColour(int state) {
  switch (state) {
    case 0:
      return kYellow;
    case 1:
    case 2:
      return kGreen;
    case 3:
      return kMagenta;
    default:
      return kRed;
  }
}

FrameOverlay ComposeOverlay(int surfaceWidth, int surfaceHeight, int pictureCols, int pictureRows,
                            const OverlayInputs& in) {
  const PictureFit fit = FitPicture(FitMode::kNative, surfaceWidth, surfaceHeight, pictureCols, pictureRows);
  const SurfacePoint origin{fit.x, fit.y};
  const int width = static_cast<int>(in.track.windowWidth);
  const int height = static_cast<int>(in.track.windowHeight);
  const int halfWidth = width / 2;
  const int halfHeight = height / 2;
  // The box is centred on the drawn window's top-left corner when the marker equals the target
  // position: 2 is half of kMarkerSize, 3 adds the one-row lift the window has too. With origin
  // (0, 0), a 20 x 20 window and a marker at (100, 50), it runs from (88, 37) to (92, 41), around
  // (90, 39).
  auto marker = [&](SurfacePoint at, OverlayColour colour) {
    return OverlayPolyline{
        Box(at.x + origin.x - 2 - halfWidth, at.y + origin.y - 3 - halfHeight, kMarkerSize, kMarkerSize), colour};
  };
  return {
      origin,
      {OverlayPolyline{
           Box(in.track.col + origin.x - halfWidth, in.track.row - 1 + origin.y - halfHeight, width, height),
           TrackingColour(in.track.state)},
       marker(in.centreMarker, kYellow), marker(in.compensatedMarker, kMagenta), marker(in.predictedMarker, kBlue)}};
}

void DrawFrameLabel(cv::Mat& picture, const std::string& frameText) {
  cv::putText(picture, "NoP: " + frameText, cv::Point(20, 80), cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(0, 0, 255), 2,
              cv::LINE_8);
}

void DrawTemplateCorner(cv::Mat& picture, const cv::Mat& templateImage) {
  // On a type mismatch copyTo would allocate a new image for the temporary view and leave the
  // picture untouched.
  if (templateImage.empty() || templateImage.type() != picture.type()) return;
  const cv::Rect area =
      cv::Rect(0, 0, templateImage.cols, templateImage.rows) & cv::Rect(0, 0, picture.cols, picture.rows);
  templateImage(area).copyTo(picture(area));
}
