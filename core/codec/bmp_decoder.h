// The push decoder of Windows and OS/2 bitmap files: uncompressed 1 to 32 bits per pixel, RLE8,
// RLE4 and bit-field masks. Rows leave through the module's callback in file order, each with
// its image row number.
#pragma once

#include <cstdint>

#include "core/codec/push_input.h"
#include "core/runtime/engine_object.h"

struct CCodec_ImageAttributes;
class CCodec_BmpModule;

// The widest image accepted: a header may claim up to 2^31 pixels a row, and every row, even an
// empty RLE one, costs a row buffer of that size.
constexpr int32_t kBmpMaxWidth = 1 << 16;

class CCodec_BmpDecoder : public CQV_Object {
 public:
  CCodec_BmpDecoder(CCodec_BmpModule* module, void* client, char* errorText);
  ~CCodec_BmpDecoder();
  CCodec_BmpDecoder(const CCodec_BmpDecoder&) = delete;
  CCodec_BmpDecoder& operator=(const CCodec_BmpDecoder&) = delete;

  // 1 done, 2 more data needed, 0 error (the message in the error text).
  int32_t ReadHeader(CCodec_ImageAttributes* attributes);
  int32_t LoadImage();

  CCodec_PushInput m_Input;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_bTopDown = 0;
  int32_t m_Components = 0;
  int32_t m_PaletteEntries = 0;
  uint32_t* m_pPalette = nullptr;

 private:
  int32_t Fail(const char* message);
  int32_t ReadInfoHeader();
  int32_t ReadPalette();
  int32_t DecodeUncompressed();
  int32_t DecodeRle(bool rle4);
  void DeliverRow();
  void ConvertRow(const uint8_t* source);
  static uint8_t ScaleMasked(uint32_t pixel, uint32_t mask);

  CCodec_BmpModule* m_pModule;
  void* m_pClient;
  char* m_pErrorText;
  uint32_t m_DataOffset = 0;
  uint32_t m_HeaderSize = 0;
  int32_t m_bOs2 = 0;
  uint16_t m_Planes = 0;
  uint16_t m_Bits = 0;
  uint32_t m_Compression = 0;
  uint32_t m_ColorsUsed = 0;
  int32_t m_XResolution = 0;
  int32_t m_YResolution = 0;
  int32_t m_bMasksInHeader = 0;
  uint32_t m_Masks[4] = {};  // red, green, blue, alpha
  int32_t m_SourceRowBytes = 0;
  int32_t m_OutRowBytes = 0;
  uint8_t* m_pRow = nullptr;
  int32_t m_Row = 0;
  int32_t m_Column = 0;
  int32_t m_State = 1;  // 1 header, 2 palette, 3 data position, 4 image data, 0 finished
};
