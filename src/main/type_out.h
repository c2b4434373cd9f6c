// The typewriter sign-off: one line typed out with a trail of bright colours.
#pragma once

#include <cstdint>

#include "platform/text.h"

extern const uint8_t TrailColours[6];

void TypeOut(Text<255> text);
