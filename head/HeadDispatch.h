#pragma once
// The dispatcher of received head and remote messages (layouts:
// head/HeadMessages.h). Apart from the builders, because it reaches the
// commands, the head state, the rotation history and the status thread, while
// the status thread builds its reports with the builders.

#include "head/CANMessage.h"

// Turns one received message into a change of HeadState or an operator
// command. Unknown identifiers and wrong lengths are ignored. Control thread only.
void HandleHeadMessage(CANMessage& message);
