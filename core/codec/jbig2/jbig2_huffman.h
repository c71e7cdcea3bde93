// Huffman code tables of ITU-T T.88 Annex B (the fifteen standard tables and tables read from
// table segments) and the table decoder.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_module.h"
#include "core/codec/jbig2/jbig2_stream_reader.h"

struct CJBig2_TableLine {
  uint8_t PREFLEN;
  uint8_t RANGELEN;
  int32_t RANGELOW;
};

// Fills codes from the prefix lengths (T.88 B.3). False when a work array cannot be allocated.
bool JBig2AssignPrefixCodes(CJBig2_Module* module, const uint32_t* prefixLengths, uint32_t count,
                            uint32_t* codes);

class CJBig2_CodeTable : public CJBig2_Object {
 public:
  // Standard table B.1 .. B.15.
  CJBig2_CodeTable(CJBig2_Module* module, int32_t standardTable);
  // A table segment's data, read through the reader.
  CJBig2_CodeTable(CJBig2_Module* module, CJBig2_StreamReader* reader);
  ~CJBig2_CodeTable();
  CJBig2_CodeTable(const CJBig2_CodeTable&) = delete;
  CJBig2_CodeTable& operator=(const CJBig2_CodeTable&) = delete;

  uint32_t HTOOB;
  uint32_t NTEMP;
  uint32_t* CODES;
  uint32_t* PREFLEN;
  uint32_t* RANGELEN;
  int32_t* RANGELOW;
  int32_t m_bOk;

 private:
  bool Grow(uint32_t capacity);
  bool Finish();
};

class CJBig2_TableDecoder : public CJBig2_Object {
 public:
  CJBig2_TableDecoder(CJBig2_Module* module, CJBig2_StreamReader* reader)
      : CJBig2_Object(module), m_pReader(reader) {}
  // 0 with a value, 1 out-of-band, -1 when the data ends.
  int32_t Decode(const CJBig2_CodeTable* table, int32_t* value);

  CJBig2_StreamReader* m_pReader;
};
