/*
 * Forwards a delivered message to HandleHeadMessage on the caller's thread.
 */
#include "head/CANHWDriver.h"

#include "head/HeadMessages.h"

void CANHWDriver::Deliver(CANMessage& message) { HandleHeadMessage(message); }
