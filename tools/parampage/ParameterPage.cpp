/*
 * Writes the manual page of the parameter file as roff source. The name, type, default and range
 * of a key come from the key table the caller passes in, while its explanation comes from the
 * texts kept here, joined by name. WriteParameterPage first makes sure that every key has an
 * explanation, then builds the page in memory and hands it over in one piece. A key added to the
 * table therefore needs a text here before a page can be made again.
 */
#include "tools/parampage/ParameterPage.h"

#include <limits>
#include <sstream>
#include <string_view>

namespace {

// The text goes onto the page as it stands, without Roff(), so it may hold roff markup and must
// bring its own escapes. It is put at the start of a line, so it must not begin with a period or
// an apostrophe, which roff would take for a request.
struct KeyText {
  const char* name;
  const char* text;  // roff, one paragraph
};

// What each key is for, in the key table's order of sections.
const KeyText kTexts[] = {
    {"tracking_row", "Row of the tracking window's top-left corner where tracking starts (pixels from the top)."},
    {"tracking_col", "Column of the tracking window's top-left corner where tracking starts (pixels from the left)."},
    {"window_height", "Height of the tracking window in pixels; the track report carries half of it in one byte."},
    {"window_width", "Width of the tracking window in pixels."},
    {"update_height",
     "Height of the area around the window whose pixels renew the template; computed from "
     "window_height (2 ceil(sqrt(2) window_height / 2)) unless given."},
    {"update_width", "Width of the same area; computed from window_width unless given."},
    {"search_height", "How far up and down (pixels) the exact mode searches around the predicted position."},
    {"search_width", "How far sideways (pixels) the exact mode searches."},
    {"err_trash", "Search error above which a frame counts as a loss until the dynamic threshold takes over."},
    {"dyn_trash_mul", "The dynamic loss threshold is this many times the mean accepted search error."},
    {"dyn_trash_min", "The dynamic loss threshold never goes below this."},
    {"dyn_trash_lost_inc", "Kept in the file; this tracker does not use it."},
    {"lost_timeout", "Milliseconds a lost target is searched for before tracking ends."},
    {"stop_after_lost", "1: tracking ends in the stopped state after the time-out; 0: it goes back to idle."},
    {"predict_type",
     "1: the exact mode predicts the target's motion from its recent displacements; other values: no "
     "prediction."},
    {"predict_length", "How many recent displacements the prediction averages."},
    {"predict_active_skip", "Newest displacements the prediction passes over while tracking."},
    {"predict_lost_skip", "Newest displacements the prediction passes over while the target is lost."},
    {"rotation_compensation",
     "1: the head's rotation records (MSG_ROTATION_RATES) turn the prediction; 0 for a head that sends none, or "
     "sends them in another convention."},
    {"max_energy", "Kept in the file; this tracker does not use it."},
    {"tracker_mode",
     "0 the exact tracker (template and search); 1 the robust tracker (re-acquires, follows size and "
     "camera motion); 2 the learned tracker (a Siamese network follows the target's box; reports a loss "
     "and searches the whole frame for it)."},
    {"learned_reference",
     "1 runs the learned tracker's network as published: every box taken, the network's score as the "
     "confidence, never lost (the reference run); 0 with the loss and the re-detection."},
    {"model_folder",
     "The folder the learned tracker reads its network from; empty: the installed package's, else the "
     "source tree's."},
    {"report_confidence",
     "1: every frame's confidence also goes on the bus (MSG_TARGET_CONFIDENCE, 0x353); 0 keeps the bus as it was."},
    {"alpha", "The template's update weight: how much of each new frame blends into it."},
    {"CAN_device", "The adapter library: Canlab (the default) or Kvaser, in any case; any other word means Canlab."},
    {"CAN_port", "Kvaser: the channel, 0 or more (the built-in -1 never opens); Canlab: not used."},
    {"CAN_speed",
     "Kvaser: the bit rate in kbit/s, 50, 62, 83, 100, 125, 250, 500, else 1000; no default (0 means 1000). "
     "Canlab always runs at 1000."},
    {"CAN_interface",
     "The CAN endpoint: a SocketCAN interface (can0) or a serial-line adapter (slcan:/dev/ttyACM0); empty: can0, or "
     "can<CAN_port> with Kvaser."},
    {"output_rect_line_width", "Kept in the file; this tracker does not use it."},
    {"last_selected_file", "Kept in the file; this tracker does not use it."},
    {"auto_start", "Kept in the file; this tracker does not use it."},
    {"video_device", "Kept in the file; this tracker does not use it (data_path names the camera)."},
    {"detection_scale", "Kept in the file; this tracker does not use it."},
    {"image_flip", "Kept in the file; this tracker does not use it."},
    {"draw_res", "Kept in the file; this tracker does not use it."},
    {"data_path",
     "The frame source: an image-sequence pattern (frames/%04d.png), a video file, a network stream "
     "(http://host:8090/stream.mjpg) or a camera device (/dev/video0)."},
    {"sensor_width_mm",
     "Width of the camera's sensor in mm: a frame spreads it over its columns. With the focal length it sets the "
     "horizontal angles' scale."},
    {"sensor_height_mm",
     "Height of the camera's sensor in mm, spread over the frame's rows. A camera whose frame is not 4:3 needs its "
     "own (1280 x 720 with square pixels: 16:9), or its vertical angles come out wrong; the tracker names a frame "
     "whose shape is more than 10 % from the sensor's."},
    {"capture_interval_ms",
     "The capture thread's pause after each frame, in ms: 100 reads about ten frames a second. 0 takes every frame "
     "as the source delivers it: a live camera or stream at its own rate, a video file at its stated frame rate, an "
     "image sequence at 25 a second; a frame that arrives while the tracker still works is dropped and counted."},
};

// Returns null for a name without a text, which WriteParameterPage relies on to find the gaps. The
// comparison is by characters and case counts, so "can_port" does not find "CAN_port".
const char* TextOf(std::string_view name) {
  for (const KeyText& t : kTexts)
    if (name == t.name) return t.text;
  return nullptr;
}

// roff escapes for a key or its facts: backslashes and hyphens.
std::string Roff(std::string_view text) {
  // Builds a new string one character at a time, so the backslashes it adds are not escaped a
  // second time, as they could be by two replacements in a row.
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      // In roff a bare backslash starts an escape; \e prints one.
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be typeset as a typographic one; \- gives the minus sign, so that a
      // default such as -1 can be copied and searched for.
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// Spells out the lowest 32-bit integer, and stands it in for anything below, so that the bound
// reads as whole digits; other values go through FormatNumber.
std::string Bound(double v) {
  if (v <= std::numeric_limits<int32_t>::min()) return "-2147483648";
  return FormatNumber(v);
}

// "(integer, default 20, 2 to 510)"
std::string Facts(const ParameterKey& key) {
  // Stays empty for a kind without a case below, and the facts would then begin with "(, ", so a
  // new ValueKind needs its case here.
  std::string type;
  switch (key.kind) {
    case ValueKind::Integer:
      type = "integer";
      break;
    case ValueKind::Tenths:
      type = "real, to a tenth";
      break;
    case ValueKind::Thousandths:
      type = "real, to a thousandth";
      break;
    case ValueKind::Text:
      type = "text";
      break;
    case ValueKind::Device:
      type = "Canlab or Kvaser";
      break;
  }
  // Stands when the key has no default; its defaultValue is then not looked at.
  std::string defaultText = "no default";
  if (key.hasDefault) {
    if (key.kind == ValueKind::Text) {
      // A text key's default is always described as empty; defaultValue, a number, is not used for
      // it.
      defaultText = "default empty";
    } else if (key.kind == ValueKind::Device) {
      // The adapter is kept as a number: 2 is Kvaser and every other value reads as Canlab, in
      // line with the text of CAN_device.
      defaultText = key.defaultValue == 2 ? "default Kvaser" : "default Canlab";
    } else {
      defaultText = "default " + FormatNumber(key.defaultValue);
    }
  }
  // Remains empty for texts and devices, whose facts end after the default: "(Canlab or Kvaser,
  // default Canlab)".
  std::string range;
  if (key.kind != ValueKind::Text && key.kind != ValueKind::Device) {
    // Both ends must reach the 32-bit limits for the short wording. A key open on one side only,
    // say from the lowest integer up to 100, still gets both bounds: ", -2147483648 to 100".
    const bool anyInt =
        key.low <= std::numeric_limits<int32_t>::min() && key.high >= std::numeric_limits<int32_t>::max();
    range = anyInt ? ", any 32-bit integer" : ", " + Bound(key.low) + " to " + FormatNumber(key.high);
  }
  return "(" + type + ", " + defaultText + range + ")";
}

}  // namespace

// Returns 0 when the page was handed to the stream, or -1 with the first key lacking a text in
// missing; out is then untouched. On success missing is left as it was. The result does not tell
// whether the stream took the text, so a caller who needs to know must look at the stream's state.
int WriteParameterPage(std::ostream& out, std::span<const ParameterKey> keys, const std::string& version,
                       std::string& missing) {
  // Checks all keys before anything is written. The loop that prints them relies on this, because
  // it passes TextOf's result straight to the stream, where a null pointer is not allowed. The
  // reverse is not checked: a text whose key is gone from the table is just not printed.
  for (const ParameterKey& key : keys) {
    if (!TextOf(key.name)) {
      missing = key.name;
      return -1;
    }
  }
  std::ostringstream page;
  // The empty third argument of .TH keeps the date's place, so that the version lands in the
  // fourth. Neighbouring string literals are joined with nothing between them, so each piece must
  // end in its own space or newline; a request such as .SH works only at the start of a line.
  page << ".TH ORBIVEX-PARAMETERS 5 \"\" \"orbivex " << version << "\" \"File Formats\"\n"
       << ".SH NAME\norbivex-parameters \\- the Orbivex tracker's parameter file, Ini_parameters.par\n"
       << ".SH SYNOPSIS\n.B Ini_parameters.par\n(the working directory's, "
          "or the one \\fBorbivex \\-\\-params\\fR names; the service's is /etc/orbivex/Ini_parameters.par)\n"
       << ".SH DESCRIPTION\n"
          "One \\fIkey\\fR = \\fIvalue\\fR a line; \\fB#\\fR starts a comment, blank lines are ignored, spaces "
          "around the key and the value do not count. A key that is not given keeps its built-in default. "
          "A value outside its key's range is named on standard error and the default kept; so is a line of "
          "1,024 characters or more, where reading stops. An integer's text after its digits is ignored.\n"
       << ".SH KEYS\n";
  // The page follows the order of the table passed in, not that of kTexts.
  for (const ParameterKey& key : keys) {
    // .TP takes the next line, the bold name, as the tag of an indented paragraph; .br then puts
    // the explanation on a line below the facts. The name and the facts are plain text and are
    // escaped here, the explanation is roff already.
    page << ".TP\n.B " << Roff(key.name) << "\n" << Roff(Facts(key)) << "\n.br\n" << TextOf(key.name) << "\n";
  }
  // The camera section's keys are written out by hand and not taken from the table, so a change to
  // their names, defaults or index range must be repeated here. In the example, .nf and .fi switch
  // line filling off and on again; without them its lines would run together into a paragraph.
  page << ".SH THE CAMERA TABLE\n"
          "Two cameras, 0 and 1, each in a section that \\fB&_camera = 0\\fR or \\fB&_camera = 1\\fR opens; "
          "their keys take an index 0 to 4 in brackets:\n"
          ".TP\n.B cam_rel_zoom[i]\n"
          "(real, or hexadecimal with 0x; defaults 256) the lens's zoom position as MSG_REMOTE_ZOOM (0x685) "
          "reports it, the five in rising order.\n"
          ".TP\n.B cam_focal_lng[i]\n"
          "(real, mm; defaults 1) the focal length at that zoom position. A reported zoom between two "
          "positions gets the focal length between theirs, in proportion; without a report the camera's "
          "cam_focal_lng[0] scales the angles. Without a table the focal length is 1 mm and the angles mean "
          "nothing.\n"
          ".TP\n.B cam_orientation\n"
          "(integer, default 1, no index) kept in the file.\n"
       << ".SH EXAMPLE\n.nf\n"
          "# A 16:9 camera with square pixels on the head's bus\n"
          "  data_path = /dev/video0\n"
          "  tracker_mode = 1\n"
          "  capture_interval_ms = 0\n"
          "  sensor_width_mm = 6.4\n"
          "  sensor_height_mm = 3.6\n"
          "  CAN_interface = can0\n"
          "&_camera = 0\n"
          "  cam_rel_zoom[0] = 0x100\n"
          "  cam_focal_lng[0] = 4.7\n"
          "  cam_rel_zoom[1] = 0x4000\n"
          "  cam_focal_lng[1] = 47\n"
          ".fi\n"
       << ".SH FILES\n"
          ".TP\n.I /etc/orbivex/Ini_parameters.par\nthe service's parameter file (a conffile: an upgrade keeps "
          "your edits)\n"
          ".TP\n.I Ini_parameters.par\nthe working directory's, read by \\fBorbivex\\fR without \\-\\-params\n"
       << ".SH SEE ALSO\n\\fBorbivex\\fR(1), \\fBorbivex\\-track\\fR(1)\n";
  // The only write to the caller's stream, made once the whole page is ready.
  out << page.str();
  return 0;
}
