/*
 * Defines the one track record that the tracking step updates.
 */
#include "Tracker/TargetTrack.h"

TargetTrack targetTrack;
