#pragma once
// Time-stamped history of the head's rotation between frames (200 slots), fed
// by the head message layer on the control thread and composed by the tracking
// step. A slot and its stamp are written and read as one, under one lock held
// for a push and for a whole composition.

#include <cstdint>

#include "geometry/ImageGeometry.h"

constexpr int kRotationSlots = 200;

// The camera's rotation over the interval one head rotation record covers, as
// the matrix that maps a ray in the camera's axes before the interval (x right,
// y down, z forward) to the same ray in its axes after it. The three angles
// (degrees) are the camera's turn about its own axes, in the senses of the
// head's angles: tilt about x, positive downwards as elevation grows; pan
// about y, positive to the left as azimuth grows; roll about z, positive
// anticlockwise as seen from behind the camera (the picture turns clockwise).
// Together they form one rotation vector, so their order does not matter.
// Example: pan 1 deg left with fx = 1500 px moves a point at the image centre
// 1500 x tan(1 deg) = 26.2 px to the right:
//   SlotMatrix(0, 1, 0) = [cos 1, 0, sin 1; 0, 1, 0; -sin 1, 0, cos 1].
Matrix3 SlotMatrix(double tilt, double pan, double roll);

// Every slot the identity with stamp 0; write index 0 (enables the history).
// With rotation_compensation set (ParameterSet) the slots take SlotMatrix of
// each record until the next reset; without it they keep the identity, for a
// head that sends no records or another convention.
void ResetRotationHistory();
// Write index -1: pushes are ignored and compositions give the identity.
void DisableRotationHistory();
// One head rotation record (degrees, as SlotMatrix). The slot takes the
// record's matrix, or without rotation_compensation keeps its own, transposed in place;
// either way it takes the current tick as its stamp.
void PushRotation(double tilt, double pan, double roll);
// Product of the slots stamped in (after, upTo], newest first.
Matrix3 ComposeRotation(uint32_t after, uint32_t upTo);
