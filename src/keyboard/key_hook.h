// The key-down table kept by the program's own keyboard interrupt handler
// while a document is on view.
#pragma once

#include <cstdint>

#include "platform/pc.h"

// 1 while the key with that scan code is held. Written by the interrupt
// handler between two reads of a viewer, hence volatile.
extern volatile uint8_t KeyDown[128];
extern FarPtr SavedKeyVector;

void InstallKeyHook();
void RemoveKeyHook();
void KeyHandler();

constexpr uint8_t ScanEsc = 1, ScanHome = 71, ScanUp = 72, ScanPgUp = 73, ScanEnd = 79, ScanDown = 80,
                  ScanPgDn = 81;
