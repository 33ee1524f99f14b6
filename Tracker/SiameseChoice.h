#pragma once
// The published tracker's choice of the next box from one search crop's score
// map: each cell proposes a box from its point and four edge distances; a
// penalty lowers proposals whose size or shape differs from the current box,
// a Hann window lowers those far from the crop's centre; the best cell gives
// the new centre, and the size moves toward its box at a rate set by how sure
// the choice is. The crops, in frame pixels:
//   context p = (w + h) / 2, template side s_z = sqrt((w + p)(h + p)),
//   search side s_x = s_z * kSearchSide / kTemplateSide, both about the centre.
//
//   const double scale = kTemplateSide / ContextSide(box);  // crop pixels a frame pixel
//   const BoxChoice c = ChooseBox(map, box, scale, frameSize);
//   box = c.box;

#include <opencv2/core/types.hpp>

#include "Tracker/SiameseNetwork.h"

// A box by its centre and size, frame pixels; the centre of a box whose
// top-left pixel is x and width w is x + (w - 1) / 2.
struct SiameseBox {
  double cx = 0;
  double cy = 0;
  double w = 0;
  double h = 0;
};

// The published settings for this network.
constexpr double kWindowInfluence = 0.455;  // weight of the Hann window against the penalised score
constexpr double kPenaltyK = 0.138;         // how fast a size or shape change is penalised
constexpr double kSizeRate = 0.348;         // the size's learning rate at full confidence
constexpr double kSiameseMinSide = 10;      // a box side at least, frame pixels

// Side of the template crop about a w x h box, frame pixels.
double ContextSide(double w, double h);

struct BoxChoice {
  SiameseBox box;         // the new box, inside the frame
  SiameseBox proposed;    // the chosen cell's own box, frame pixels, before the size is blended
  cv::Point cell;         // the chosen cell (x column, y row)
  double score = 0;       // the network's score there
  double penalised = 0;   // score times the size and shape penalty
  double secondPeak = 0;  // the highest score beyond the chosen cell's neighbours (a distractor)
};

// The choice for a search crop taken about box.cx, box.cy at scale crop
// pixels a frame pixel, in a frame of the given size.
BoxChoice ChooseBox(const ScoreMap& map, const SiameseBox& box, double scale, cv::Size frame);
