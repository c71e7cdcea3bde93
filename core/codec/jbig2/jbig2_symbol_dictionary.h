// Symbol dictionary decoding (T.88 6.5 and 7.4.2), arithmetic and Huffman forms, with
// refinement and aggregate coding and the contexts carried from one dictionary to the next.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_arith_decoder.h"
#include "core/codec/jbig2/jbig2_bitmap.h"
#include "core/codec/jbig2/jbig2_huffman.h"
#include "core/codec/jbig2/jbig2_module.h"
#include "core/runtime/engine_object.h"

class CJBig2_SymbolDictionary : public CJBig2_Object {
 public:
  explicit CJBig2_SymbolDictionary(CJBig2_Module* module);
  ~CJBig2_SymbolDictionary();
  CJBig2_SymbolDictionary(const CJBig2_SymbolDictionary&) = delete;
  CJBig2_SymbolDictionary& operator=(const CJBig2_SymbolDictionary&) = delete;

  uint32_t m_NumExported;
  CJBig2_Bitmap** m_ppExported;
  int32_t m_bContextsRetained;
  CJBig2_MQContext* m_pGenericContexts;
  CJBig2_MQContext* m_pRefinementContexts;
  uint32_t m_GenericCount;
  uint32_t m_RefinementCount;
};

class CJBig2_SymbolDictProc : public CJBig2_Object {
 public:
  explicit CJBig2_SymbolDictProc(CJBig2_Module* module);

  CJBig2_SymbolDictionary* DecodeSymbolDictArith(CJBig2_MQDecoder* decoder, CJBig2_MQContext* generic,
                                                 CJBig2_MQContext* refinement);
  CJBig2_SymbolDictionary* DecodeSymbolDictHuffman(CJBig2_StreamReader* reader, CJBig2_MQContext* generic,
                                                   CJBig2_MQContext* refinement, IQV_PauseMonitor* pause);

  int32_t SDHUFF;
  int32_t SDREFAGG;
  uint32_t SDNUMINSYMS;
  CJBig2_Bitmap** SDINSYMS;
  uint32_t SDNUMNEWSYMS;
  uint32_t SDNUMEXSYMS;
  const CJBig2_CodeTable* SDHUFFDH;
  const CJBig2_CodeTable* SDHUFFDW;
  const CJBig2_CodeTable* SDHUFFBMSIZE;
  const CJBig2_CodeTable* SDHUFFAGGINST;
  uint8_t SDTEMPLATE;
  int8_t SDAT[8];
  int32_t SDRTEMPLATE;
  int8_t SDRAT[4];

 private:
  // Export flags (T.88 6.5.10) and the dictionary of exported symbols; the new symbols are taken
  // over (exported ones move in, the rest are deleted).
  CJBig2_SymbolDictionary* BuildDictionary(CJBig2_Bitmap** newSymbols, const uint8_t* exportFlags);
  CJBig2_Bitmap* DecodeAggregate(uint32_t instances, uint32_t width, uint32_t height,
                                 CJBig2_Bitmap** newSymbols, uint32_t decoded, CJBig2_MQDecoder* decoder,
                                 CJBig2_StreamReader* reader, CJBig2_MQContext* refinement,
                                 const void* sharedDecoders);
};
