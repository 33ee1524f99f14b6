/*
 * Formats the progress of a run and keeps it on one terminal line by returning to the line's start
 * before each rewrite. Update may be called for every frame, as it limits its own output, and
 * Finish wipes the line so that other text can follow.
 */
#include "tools/track/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr auto kShowEvery = std::chrono::milliseconds(250);

}  // namespace

std::string ProgressText(int done, int total, double seconds) {
  const double fps = seconds > 0 ? done / seconds : 0;
  char text[96];
  if (total <= 0) {
    std::snprintf(text, sizeof text, "frame %d, %.1f fps", done, fps);
    return text;
  }
  // With no measurable rate the time left cannot be computed; this also keeps the division below
  // from dividing by zero.
  if (fps <= 0) {
    std::snprintf(text, sizeof text, "frame %d of %d", done, total);
    return text;
  }
  // 120 of 500 frames at 38.2 fps leave 380 / 38.2, rounded to 10 seconds, shown as 0:10.
  const long left = std::lround(std::max(0, total - done) / fps);
  std::snprintf(text, sizeof text, "frame %d of %d, %.1f fps, %ld:%02ld left", done, total, fps, left / 60, left % 60);
  return text;
}

ProgressLine::ProgressLine(FILE* out, int total)
    : out_(out), shown_(isatty(fileno(out)) == 1), total_(total), start_(std::chrono::steady_clock::now()) {
  lastShown_ = start_ - kShowEvery;  // the first frame shows at once
}

void ProgressLine::Update(int done) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastShown_ < kShowEvery) return;
  lastShown_ = now;
  const std::string text = ProgressText(done, total_, std::chrono::duration<double>(now - start_).count());
  // Padded over a longer line shown before.
  std::fprintf(out_, "\r%-*s", static_cast<int>(width_), text.c_str());
  std::fflush(out_);
  // Only grows until Finish, so a shorter text is padded enough to cover the longest one shown.
  width_ = std::max(width_, text.size());
}

void ProgressLine::Finish() {
  // Zero width means nothing is on the line, so a second call writes nothing.
  if (!shown_ || width_ == 0) return;
  std::fprintf(out_, "\r%*s\r", static_cast<int>(width_), "");
  std::fflush(out_);
  width_ = 0;
}
