// The two overviews, 320x200 in mode 13h and 640x480 in mode 12h: every cell one
// pixel wide and two tall, ink or paper per half. One frame loop serves both.
#pragma once

#include <cstdint>

// 200 rows of 320 palette indices; exists only while the 320x200 overview runs.
extern uint8_t* OffscreenBuffer;

void ViewOverview320();
void ViewOverview640();

// Paints document line L as window line k (rows 2k and 2k + 1).
void PaintLine320(int16_t k, int16_t L);
void PaintLine640(int16_t k, int16_t L);
void PutPixel320(uint8_t* picture, int16_t x, int16_t y, uint8_t colour);
// Sets one pixel of the planar screen through Set/Reset and the bit mask,
// keeping the other seven pixels of its byte from the latches.
void PutPixel640(int16_t x, int16_t y, uint8_t colour);

void AllocOffscreen();
void ClearOffscreen();
void FreeOffscreen();
void CopyToScreen(const uint8_t* source, uint16_t targetSegment);
void SetMode13h();
void SetMode3();
