// Text region decoding (T.88 6.4 and 7.4.3), arithmetic and Huffman forms; also builds the
// aggregate symbols of symbol dictionaries.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_arith_decoder.h"
#include "core/codec/jbig2/jbig2_bitmap.h"
#include "core/codec/jbig2/jbig2_huffman.h"
#include "core/codec/jbig2/jbig2_module.h"
#include "core/codec/jbig2/jbig2_stream_reader.h"

struct CJBig2_SymbolCode {
  uint32_t PREFLEN;
  uint32_t code;
};

// The ten arithmetic integer decoders a text region shares with its symbol dictionary.
struct CJBig2_TextDecoders {
  CJBig2_IntDecoder* IADT;
  CJBig2_IntDecoder* IAFS;
  CJBig2_IntDecoder* IADS;
  CJBig2_IntDecoder* IAIT;
  CJBig2_IntDecoder* IARI;
  CJBig2_IntDecoder* IARDW;
  CJBig2_IntDecoder* IARDH;
  CJBig2_IntDecoder* IARDX;
  CJBig2_IntDecoder* IARDY;
  CJBig2_IdDecoder* IAID;
};

class CJBig2_TextProc : public CJBig2_Object {
 public:
  explicit CJBig2_TextProc(CJBig2_Module* module);

  CJBig2_Bitmap* DecodeTextArith(CJBig2_MQDecoder* decoder, CJBig2_MQContext* refinementContexts,
                                 const CJBig2_TextDecoders* shared);
  CJBig2_Bitmap* DecodeTextHuffman(CJBig2_StreamReader* reader, CJBig2_MQContext* refinementContexts);

  int32_t SBHUFF;
  int32_t SBREFINE;
  uint32_t SBW;
  uint32_t SBH;
  uint32_t SBNUMINSTANCES;
  uint32_t SBSTRIPS;
  uint32_t SBNUMSYMS;
  CJBig2_SymbolCode* SBSYMCODES;
  uint8_t SBSYMCODELEN;
  CJBig2_Bitmap** SBSYMS;
  int32_t SBDEFPIXEL;
  int32_t SBCOMBOP;
  int32_t TRANSPOSED;
  int32_t REFCORNER;
  int8_t SBDSOFFSET;
  const CJBig2_CodeTable* SBHUFFFS;
  const CJBig2_CodeTable* SBHUFFDS;
  const CJBig2_CodeTable* SBHUFFDT;
  const CJBig2_CodeTable* SBHUFFRDW;
  const CJBig2_CodeTable* SBHUFFRDH;
  const CJBig2_CodeTable* SBHUFFRDX;
  const CJBig2_CodeTable* SBHUFFRDY;
  const CJBig2_CodeTable* SBHUFFRSIZE;
  int32_t SBRTEMPLATE;
  int8_t SBRAT[4];

 private:
  // Places one instance along the strip (CURS advances as T.88 6.4.5 says).
  void Place(CJBig2_Bitmap* region, const CJBig2_Bitmap* instance, int32_t T, int32_t* CURS) const;
};

// The symbol ID Huffman table of a text region (T.88 7.4.3.1.7): SBNUMSYMS code pairs (null for
// none). False when the data ends inside it or a run passes the symbol count.
bool JBig2DecodeSymbolIdTable(CJBig2_Module* module, CJBig2_StreamReader* reader, uint32_t SBNUMSYMS,
                              CJBig2_SymbolCode** out);
// The smallest n with 2^n >= count (0 for 0 or 1).
uint8_t JBig2CodeLength(uint32_t count);
