// The Paeth loops built for SSE4.1 (paeth_sse41.cpp is compiled for it); call them only where
// the processor has SSE4.1. Both return false when they have no loop for the pixel size or the
// row is too short, and then leave the rows alone.
#pragma once

#include <cstdint>

bool PaethRowSse41(uint8_t* out, const uint8_t* raw, const uint8_t* above, uint32_t count,
                   uint32_t bytesPerPixel);
bool PaethRowPairSse41(uint8_t* out0, uint8_t* out1, const uint8_t* raw0, const uint8_t* raw1,
                       const uint8_t* above, uint32_t count, uint32_t bytesPerPixel);
