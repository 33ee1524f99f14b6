#include "tools/track/TrackCsv.h"

#include <cstdio>

std::string CsvHeader() {
  return "frame,state,row,col,azimuth,elevation,search_error,step_ms,threshold,predicted_row,predicted_col,window_"
         "width,"
         "window_height,confidence,box_x,box_y,box_width,box_height\n";
}

std::string CsvLine(const FrameRecord& r) {
  char line[320];
  if (r.searched) {
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.6f,%.6f,%.6g,%.3f,%.6g,%d,%d,%u,%u,%.3f,%d,%d,%d,%d\n", r.frame,
                  r.state, r.row, r.col, r.azimuth, r.elevation, r.searchError, r.stepMs, r.threshold, r.predictedRow,
                  r.predictedCol, r.windowWidth, r.windowHeight, r.confidence, r.box.x, r.box.y, r.box.width,
                  r.box.height);
  } else {
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.6f,%.6f,,%.3f,,,,%u,%u,%.3f,%d,%d,%d,%d\n", r.frame, r.state, r.row,
                  r.col, r.azimuth, r.elevation, r.stepMs, r.windowWidth, r.windowHeight, r.confidence, r.box.x,
                  r.box.y, r.box.width, r.box.height);
  }
  return line;
}
