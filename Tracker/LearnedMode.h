#pragma once
// The learned tracking mode (tracker_mode = 2): a Siamese network trained on
// millions of frames follows the target's box (Tracker/LearnedTracker.h), and
// evidence the network does not weigh decides whether the box still holds the
// target; a lost target is searched for over the whole frame, a tile every
// other frame, and taken again only where that evidence verifies it. The
// network is read once, when the first frame starts the mode, from
// model_folder: empty, the package's folder, else the source tree's
// (Tracker/models/nanotrack-v3). A folder without a readable, right network is
// named once on standard error and in the trace; the mode then takes no
// target (state 5) and the other modes are untouched. With
// learned_reference = 1 it runs the network as published: every box taken,
// the network's score as its confidence, never lost.
//
//   TrackingStep step(CreateLearnedMode());
//   step.Start(W, H);  // reads the network, the first time only

#include <memory>
#include <string>

#include "Tracker/TrackerMode.h"

// The folder the mode reads its network from, for a model_folder value.
std::string LearnedModelFolder(const std::string& configured);

std::unique_ptr<TrackerMode> CreateLearnedMode();
