/*
 * Formats a FrameRecord as one line of CSV text, with the fields in the order the header text
 * names them.
 */
#include "tools/track/TrackCsv.h"

#include <cstdio>

std::string CsvHeader() {
  return "frame,state,row,col,azimuth,elevation,search_error,step_ms,threshold,predicted_row,predicted_col,window_"
         "width,"
         "window_height,confidence\n";
}

std::string CsvLine(const FrameRecord& r) {
  char line[256];
  if (r.searched) {
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.6f,%.6f,%.6g,%.3f,%.6g,%d,%d,%u,%u,%.3f\n", r.frame, r.state, r.row,
                  r.col, r.azimuth, r.elevation, r.searchError, r.stepMs, r.threshold, r.predictedRow, r.predictedCol,
                  r.windowWidth, r.windowHeight, r.confidence);
  } else {
    // The search error, threshold and predicted position become empty fields between bare commas,
    // so the line still has fourteen fields.
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.6f,%.6f,,%.3f,,,,%u,%u,%.3f\n", r.frame, r.state, r.row, r.col,
                  r.azimuth, r.elevation, r.stepMs, r.windowWidth, r.windowHeight, r.confidence);
  }
  return line;
}
