// The engine's one CMYK to RGB conversion for colours without an ICC profile: a sampled grid of
// 9 points per ink with one-dimensional interpolation along each ink.
#pragma once

#include <cstdint>

// 9 x 9 x 9 x 9 entries of red, green, blue; entry (c, m, y, k) at ((c * 9 + m) * 9 + y) * 9 + k.
// Grid index i stands for the ink value 32 * i.
extern const uint8_t CmykToRgbTable[6561 * 3];

// Returns b as well. Safe to call from several threads at once: the memo of the last result is
// kept per thread.
uint8_t CmykToRgb(uint8_t c, uint8_t m, uint8_t y, uint8_t k, uint8_t* r, uint8_t* g, uint8_t* b);
// Components 0..1 (clamped), results 0..1.
void CmykToRgbFloats(float c, float m, float y, float k, float* r, float* g, float* b);
