#pragma once
// The per-frame log of orbivex-track: a header line, then one line per frame.
//
//   frame,state,row,col,azimuth,elevation,search_error,step_ms,threshold,predicted_row,predicted_col,window_width,window_height,confidence,box_x,box_y,box_width,box_height
//   1,0,300,355,0.000000,0.000000,,4.215,,,,20,20,0.000,345,290,20,20
//   2,1,300,355,-0.174532,0.086812,,1.027,,,,20,20,1.000,345,290,20,20
//   3,2,301,357,-0.180734,0.090291,12.4,3.318,1000,300,355,20,20,0.988,347,291,20,20
//
// frame counts from 1; state, row and col are the published result (0 idle,
// 1 acquiring, 2 tracking, 3 lost, 5 stopped: the tracker's own states, not
// the bus's track-report codes 0 idle, 1 acquiring or tracking, 2 lost,
// 3 stopped; the start point asked for until the track begins, the resting
// position in 0 and 5 after it); row and col are the target's centre in
// every mode, the point the window is drawn about; azimuth and elevation in
// degrees as sent to the head; search_error is the search's result (negative
// when it failed) and is empty when no search ran, as are the threshold it
// was judged against and the predicted position the search started from;
// step_ms is the tracking thread's duration of the frame (colour conversion
// and tracking step); window_width and window_height are the published
// window. In the box modes (robust, learned) search_error is 1 - the match's confidence and
// threshold 1 - the confidence asked for. confidence (0..1) is how sure the
// tracker is that the window holds the target, as published: 0 in the
// resting states; the exact mode gives 1 - search_error / threshold. box_x,
// box_y, box_width and box_height state the published window outright in
// frame pixels: its top-left corner (col - window_width / 2 and
// row - window_height / 2, halves rounded down) and its size.

#include <string>

#include "tools/track/TrackRun.h"

std::string CsvHeader();
std::string CsvLine(const FrameRecord& record);
