// Generic region decoding (T.88 6.2: arithmetic templates 0 to 3, typical prediction, skip
// bitmap, MMR) and generic refinement region decoding (T.88 6.3). The arithmetic generic
// procedure can stop between rows for a pause and continue later.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_arith_decoder.h"
#include "core/codec/jbig2/jbig2_bitmap.h"
#include "core/codec/jbig2/jbig2_module.h"
#include "core/codec/jbig2/jbig2_stream_reader.h"
#include "core/runtime/engine_object.h"

// Context array sizes.
inline uint32_t JBig2GenericContextCount(uint32_t gbTemplate) {
  return gbTemplate == 0 ? 65536 : (gbTemplate == 1 ? 8192 : 1024);
}
inline uint32_t JBig2RefinementContextCount(uint32_t grTemplate) {
  return grTemplate == 0 ? 8192 : 1024;
}

// A cleared context array of count entries, or null.
CJBig2_MQContext* JBig2NewContexts(CJBig2_Module* module, uint32_t count);

class CJBig2_GenericProc : public CJBig2_Object {
 public:
  explicit CJBig2_GenericProc(CJBig2_Module* module);

  // The whole region at once, without pause.
  CJBig2_Bitmap* DecodeGenericArith(CJBig2_MQDecoder* decoder, CJBig2_MQContext* contexts);
  int32_t StartGenericArith(CJBig2_Bitmap** slot, CJBig2_MQDecoder* decoder, CJBig2_MQContext* contexts,
                            uint32_t contextCount, IQV_PauseMonitor* pause);
  int32_t ContinueGeneric(IQV_PauseMonitor* pause);
  int32_t DecodeGenericMMR(CJBig2_Bitmap** slot, CJBig2_StreamReader* reader);

  uint32_t m_CurrentRow;
  uint8_t* m_pCurrentRowPointer;
  IQV_PauseMonitor* m_pPause;
  int32_t m_Status;
  CJBig2_Bitmap** m_ppOutput;
  CJBig2_MQDecoder* m_pMQ;
  CJBig2_MQContext* m_pContexts;
  uint32_t m_ContextCount;
  uint16_t m_Mode;
  int32_t m_LTP;
  CJBig2_Rect m_Slice;
  int32_t MMR;
  uint32_t GBW;
  uint32_t GBH;
  uint8_t GBTEMPLATE;
  int32_t TPGDON;
  int32_t USESKIP;
  const CJBig2_Bitmap* SKIP;
  int16_t GBAT[8];

 private:
  bool UsesNominalPixels() const;
  // Rows from the current row on; the status that results.
  int32_t DecodeRows(CJBig2_Bitmap* image, IQV_PauseMonitor* pause);
};

class CJBig2_RefineProc : public CJBig2_Object {
 public:
  explicit CJBig2_RefineProc(CJBig2_Module* module);
  CJBig2_Bitmap* DecodeRefinement(CJBig2_MQDecoder* decoder, CJBig2_MQContext* contexts);

  uint32_t GRW;
  uint32_t GRH;
  int32_t GRTEMPLATE;
  const CJBig2_Bitmap* GRREFERENCE;
  int32_t GRREFERENCEDX;
  int32_t GRREFERENCEDY;
  int32_t TPGRON;
  int8_t GRAT[4];
};
