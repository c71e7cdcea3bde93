// The MQ arithmetic encoder of ITU-T T.88 Annex E with the integer and symbol ID procedures of
// Annex A, and the region coders of the JBIG2 encoder: generic region (template 0 with nominal
// adaptive pixels), symbol dictionary (arithmetic, no refinement) and text region.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/engine_object.h"

struct Pix;
struct Pixa;
struct Pta;
struct Numa;

// Integer procedures of T.88 Annex A, as the coders index their contexts.
enum {
  kJbig2IADH = 0,
  kJbig2IADW,
  kJbig2IAEX,
  kJbig2IAAI,
  kJbig2IADT,
  kJbig2IAFS,
  kJbig2IADS,
  kJbig2IAIT,
  kJbig2IARI,
  kJbig2IARDW,
  kJbig2IARDH,
  kJbig2IARDX,
  kJbig2IARDY
};

constexpr uint32_t kJbig2EncoderBlockSize = 20480;

class CJbig2_ArithEncoder : public CQV_Object {
 public:
  CJbig2_ArithEncoder();
  ~CJbig2_ArithEncoder();
  CJbig2_ArithEncoder(const CJbig2_ArithEncoder&) = delete;
  CJbig2_ArithEncoder& operator=(const CJbig2_ArithEncoder&) = delete;

  // False when the first block cannot be allocated.
  bool InitEncoder();
  void EncodeBit(uint8_t* contexts, uint32_t index, int32_t bit);
  void EncodeInteger(int32_t procedure, int32_t value);
  void EncodeOOB(int32_t procedure);
  void EncodeSymbolId(uint32_t codeLength, uint32_t value);
  void FlushEncoder();
  uint32_t EncodedSize() const { return uint32_t(m_Chunks.GetSize()) * kJbig2EncoderBlockSize + m_Used; }
  void CopyEncoded(uint8_t* destination) const;
  void DestroyEncoder();
  // False once a block could not be allocated; the output is then incomplete.
  bool Ok() const { return m_bOk; }

  uint8_t m_GenericContexts[65536];

 private:
  void ByteOut();
  void PutByte();
  void Renormalize();

  uint32_t C;
  uint16_t A;
  uint8_t CT;
  uint8_t B;
  int32_t BP;
  CQV_TypedArray<uint8_t*> m_Chunks;
  uint8_t* m_pCurrent;
  uint32_t m_Used;
  uint8_t m_IntegerContexts[13][512];
  uint8_t* m_pIdContexts;
  uint32_t m_IdContextCount;
  bool m_bOk;
};

uint32_t SymbolCodeLength(uint32_t count);

// words: ceil(width / 32) 32-bit words per row, first pixel in the most significant bit, pad
// bits clear.
void EncodeGenericRegion(CJbig2_ArithEncoder* encoder, const uint32_t* words, int32_t wordsPerLine,
                         int32_t width, int32_t height, bool typicalPrediction);
// Leptonica's correlation templates carry this many blank pixels on each side.
constexpr int32_t kJbig2TemplateBorder = 6;
// Position of a class in a dictionary; kJbig2NoSymbol when the class is not in it.
constexpr uint32_t kJbig2NoSymbol = 0xFFFFFFFFu;

// Codes the symbols (template indexes) as one dictionary; symbolIndex (one entry per class)
// receives each coded class's position in coded order. False when memory runs out.
bool EncodeSymbolDictionary(CJbig2_ArithEncoder* encoder, Pixa* templates,
                            const CQV_TypedArray<uint32_t>& symbols, uint32_t* symbolIndex, bool border);
// globalIndex and pageIndex hold one entry per class; pageIndex may be null.
bool EncodeTextRegion(CJbig2_ArithEncoder* encoder, const uint32_t* globalIndex, uint32_t globalCount,
                      const uint32_t* pageIndex, const CQV_TypedArray<uint32_t>& components, Pta* lowerLeft,
                      Pixa* templates, Numa* classes, int32_t stripWidth, uint32_t codeLength, bool border);
