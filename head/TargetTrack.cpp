#include "head/TargetTrack.h"

TargetTrack targetTrack;
