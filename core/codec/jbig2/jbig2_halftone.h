// Pattern dictionaries (T.88 6.7 and 7.4.4), halftone regions (T.88 6.6 and 7.4.5) and the
// gray-scale image decoding of their grids (T.88 C.5).
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_bitmap.h"
#include "core/codec/jbig2/jbig2_module.h"

class CJBig2_PatternDictionary : public CJBig2_Object {
 public:
  explicit CJBig2_PatternDictionary(CJBig2_Module* module)
      : CJBig2_Object(module), m_NumPatterns(0), m_ppPatterns(nullptr) {}
  ~CJBig2_PatternDictionary();
  CJBig2_PatternDictionary(const CJBig2_PatternDictionary&) = delete;
  CJBig2_PatternDictionary& operator=(const CJBig2_PatternDictionary&) = delete;

  uint32_t m_NumPatterns;
  CJBig2_Bitmap** m_ppPatterns;
};
