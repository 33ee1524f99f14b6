#pragma once
// Time-stamped history of the head's rotation between frames (200 slots), fed
// by the head message layer on the control thread and composed by the tracking
// step. A slot and its stamp are written and read as one, under one lock held
// for a push and for a whole composition.

#include <array>
#include <cstdint>

using Matrix3 = std::array<std::array<double, 3>, 3>;

constexpr int kRotationSlots = 200;

Matrix3 IdentityMatrix();
Matrix3 Multiply(const Matrix3& a, const Matrix3& b);

// Every slot the identity with stamp 0; write index 0 (enables the history).
void ResetRotationHistory();
// Write index -1: pushes are ignored and compositions give the identity.
void DisableRotationHistory();
// One head rotation record (degrees). The slot keeps its own matrix, transposed
// in place, and takes the current tick as its stamp; the angles are not stored.
void PushRotation(double a0, double a1, double a2);
// Product of the slots stamped in (after, upTo], newest first.
Matrix3 ComposeRotation(uint32_t after, uint32_t upTo);

struct ImagePoint {
  int row = 0;
  int col = 0;
};

// Maps an image point through R with a pinhole of focal lengths fx, fy (pixels)
// centred on (W/2, H/2). Without a usable focal length (0 or not a number),
// or when the mapped point has no integer place, the point stays unmoved.
ImagePoint WarpPoint(double row, double col, const Matrix3& R, double fx, double fy, double W, double H);
