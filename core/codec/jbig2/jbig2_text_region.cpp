/*
 * Decodes JBIG2 text regions: bitmaps built by stamping dictionary symbols at coded positions. The
 * segment handler turns the header flags into fields of a CJBig2_TextProc, gathers the symbols of
 * the referred dictionaries, prepares code tables or contexts, and runs the arithmetic or the
 * Huffman decoder. Both decoders keep the same running state: STRIPT for the strip, FIRSTS for the
 * first symbol of each strip and CURS for the position along it, and both hand each instance,
 * refined or not, to Place. The parameter fields must be complete before a decoder is called,
 * because the decoders read the header values from them.
 */
#include "core/codec/jbig2/jbig2_text_region.h"

#include <cstring>

#include "core/codec/jbig2/jbig2_decoder.h"
#include "core/codec/jbig2/jbig2_generic_region.h"
#include "core/codec/jbig2/jbig2_symbol_dictionary.h"

// Returns the smallest n with 2^n >= count, so 0 and 1 both give 0, 5 gives 3 and 8 gives 3. It
// serves both for the width of symbol IDs and for the width of the T offset inside a strip.
uint8_t JBig2CodeLength(uint32_t count) {
  uint8_t n = 0;
  while (n < 32 && (uint64_t(1) << n) < count) ++n;
  return n;
}

// The default values matter: the segment handler fills SBRAT just for refinement template 0, and
// it releases SBSYMS and SBSYMCODES even when they were not allocated.
CJBig2_TextProc::CJBig2_TextProc(CJBig2_Module* module) : CJBig2_Object(module) {
  SBHUFF = SBREFINE = 0;
  SBW = SBH = SBNUMINSTANCES = SBSTRIPS = SBNUMSYMS = 0;
  SBSYMCODES = nullptr;
  SBSYMCODELEN = 0;
  SBSYMS = nullptr;
  SBDEFPIXEL = SBCOMBOP = TRANSPOSED = REFCORNER = 0;
  SBDSOFFSET = 0;
  SBHUFFFS = SBHUFFDS = SBHUFFDT = SBHUFFRDW = SBHUFFRDH = SBHUFFRDX = SBHUFFRDY = SBHUFFRSIZE = nullptr;
  SBRTEMPLATE = 0;
  std::memset(SBRAT, 0, sizeof(SBRAT));
}

// Composes one instance at (S, T) and moves CURS to its far edge. S runs along x normally and
// along y when TRANSPOSED. REFCORNER names the corner that sits at (S, T): 0 bottom left, 1 top
// left, 2 bottom right, 3 top right.
void CJBig2_TextProc::Place(CJBig2_Bitmap* region, const CJBig2_Bitmap* instance, int32_t T,
                            int32_t* CURS) const {
  const int32_t WI = instance->m_Width;
  const int32_t HI = instance->m_Height;
  // When the reference corner lies on the far side in the S direction, CURS advances before
  // placing, otherwise after. With CURS 10 and width 8, corner 3 moves to S = 17 and draws at x =
  // 17 - 8 + 1 = 10; corner 1 draws at x = 10 and then moves to 17. Both end at 17, the last
  // column covered.
  if (!TRANSPOSED && (REFCORNER == 2 || REFCORNER == 3)) *CURS += WI - 1;
  if (TRANSPOSED && (REFCORNER == 0 || REFCORNER == 2)) *CURS += HI - 1;
  const int32_t S = *CURS;
  int32_t x, y;
  if (!TRANSPOSED) {
    x = (REFCORNER == 2 || REFCORNER == 3) ? S - WI + 1 : S;
    y = (REFCORNER == 0 || REFCORNER == 2) ? T - HI + 1 : T;
  } else {
    x = (REFCORNER == 2 || REFCORNER == 3) ? T - WI + 1 : T;
    y = (REFCORNER == 0 || REFCORNER == 2) ? S - HI + 1 : S;
  }
  region->ComposeFrom(x, y, instance, SBCOMBOP);
  if (!TRANSPOSED && (REFCORNER == 0 || REFCORNER == 1)) *CURS += WI - 1;
  if (TRANSPOSED && (REFCORNER == 1 || REFCORNER == 3)) *CURS += HI - 1;
}

namespace {

// Refines a symbol instance (T.88 6.4.11.1 to 6.4.11.5).
CJBig2_Bitmap* RefineInstance(CJBig2_Module* module, const CJBig2_Bitmap* symbol, int32_t RDW, int32_t RDH,
                              int32_t RDX, int32_t RDY, const CJBig2_TextProc& text,
                              CJBig2_MQDecoder* decoder, CJBig2_MQContext* contexts) {
  // The caller must have checked that width + RDW and height + RDH are not negative, since the
  // sums are cast to unsigned here. The returned bitmap belongs to the caller; null means failure.
  CJBig2_RefineProc* refine = JBig2New<CJBig2_RefineProc>(module);
  if (!refine) return nullptr;
  refine->GRW = uint32_t(symbol->m_Width + RDW);
  refine->GRH = uint32_t(symbol->m_Height + RDH);
  refine->GRTEMPLATE = text.SBRTEMPLATE;
  refine->GRREFERENCE = symbol;
  // Floor division, also for negative sizes.
  refine->GRREFERENCEDX = (RDW >> 1) + RDX;
  // The reference shifts by half the size change plus the coded offset: RDH = -3 and RDY = 1 give
  // -2 + 1 = -1.
  refine->GRREFERENCEDY = (RDH >> 1) + RDY;
  refine->TPGRON = 0;
  std::memcpy(refine->GRAT, text.SBRAT, 4);
  CJBig2_Bitmap* result = refine->DecodeRefinement(decoder, contexts);
  JBig2Delete(refine);
  return result;
}

}  // namespace

// Decodes with integer decoders that adapt as they go. A caller that passes shared keeps their
// state across calls and keeps ownership; with null, a fresh set is made and destroyed here.
// Errors set failed and break instead of returning, so that the cleanup at the end runs on each
// path. The caller owns the returned bitmap.
CJBig2_Bitmap* CJBig2_TextProc::DecodeTextArith(CJBig2_MQDecoder* decoder,
                                                CJBig2_MQContext* refinementContexts,
                                                const CJBig2_TextDecoders* shared) {
  CJBig2_Module* module = m_pModule;
  // Zeroed so that no member holds a stray pointer at cleanup if an allocation fails.
  CJBig2_TextDecoders own{};
  const CJBig2_TextDecoders* d = shared;
  bool ok = true;
  if (!shared) {
    CJBig2_IntDecoder** slots[9] = {&own.IADT,  &own.IAFS,  &own.IADS,  &own.IAIT, &own.IARI,
                                    &own.IARDW, &own.IARDH, &own.IARDX, &own.IARDY};
    // Runs through all slots even after a failure; ok remembers it and the region is then not
    // created.
    for (auto* slot : slots) {
      *slot = JBig2New<CJBig2_IntDecoder>(module);
      ok = ok && *slot;
    }
    own.IAID = JBig2New<CJBig2_IdDecoder>(module, SBSYMCODELEN);
    ok = ok && own.IAID;
    d = &own;
  }
  CJBig2_Bitmap* SBREG = ok ? JBig2New<CJBig2_Bitmap>(module, int32_t(SBW), int32_t(SBH)) : nullptr;
  if (SBREG) SBREG->Fill(SBDEFPIXEL);
  bool failed = !SBREG;
  if (!failed) {
    int32_t STRIPT;
    d->IADT->Decode(decoder, &STRIPT);
    // The first value is negated: a value of 1 with SBSTRIPS 4 starts STRIPT at -4, and a
    // following DT of 2 brings it to 4. The sums are done unsigned because hostile or damaged
    // values may overflow, which is undefined for signed integers but wraps here.
    STRIPT = int32_t(0u - uint32_t(STRIPT) * SBSTRIPS);
    int32_t FIRSTS = 0;
    uint32_t NINSTANCES = 0;
    // Each pass is one strip. It places at least one instance or fails, so the loop makes progress
    // towards SBNUMINSTANCES.
    while (NINSTANCES < SBNUMINSTANCES && !failed) {
      int32_t DT;
      d->IADT->Decode(decoder, &DT);
      STRIPT = int32_t(uint32_t(STRIPT) + uint32_t(DT) * SBSTRIPS);
      bool first = true;
      int32_t CURS = 0;
      for (;;) {
        // The first S of a strip is coded relative to the first S of the strip before, not to
        // where that strip ended; this is why FIRSTS is kept apart from CURS.
        if (first) {
          int32_t DFS;
          d->IAFS->Decode(decoder, &DFS);
          FIRSTS = int32_t(uint32_t(FIRSTS) + uint32_t(DFS));
          CURS = FIRSTS;
          first = false;
        } else {
          int32_t IDS;
          // A false return is the out-of-band value that closes the strip.
          if (!d->IADS->Decode(decoder, &IDS)) break;
          CURS = int32_t(uint32_t(CURS) + uint32_t(IDS) + uint32_t(int32_t(SBDSOFFSET)));
        }
        // After the last instance the loop still comes round to read the value that closes the
        // strip. If an ordinary distance arrives instead, this stops before an instance beyond the
        // declared count is drawn.
        if (NINSTANCES >= SBNUMINSTANCES) break;
        int32_t CURT = 0;
        // With strips one row high the offset can only be 0, so none is coded and reading one
        // would put the decoder out of step.
        if (SBSTRIPS != 1) d->IAIT->Decode(decoder, &CURT);
        const int32_t T = int32_t(uint32_t(STRIPT) + uint32_t(CURT));
        const uint32_t ID = d->IAID->Decode(decoder);
        // IDs have a whole number of bits, so values past the end can occur: 5 symbols take 3
        // bits, which can also yield 5, 6 and 7.
        if (ID >= SBNUMSYMS) {
          module->ReportError("text region decoding procedure (arith): symbol id out of range.(%d/%d)", ID,
                              SBNUMSYMS);
          failed = true;
          break;
        }
        int32_t RI = 0;
        if (SBREFINE) d->IARI->Decode(decoder, &RI);
        const CJBig2_Bitmap* symbol = SBSYMS[ID];
        // Unlike the Huffman form, which skips an unrefined instance of a missing symbol, this
        // fails the region.
        if (!symbol) {
          failed = true;
          break;
        }
        CJBig2_Bitmap* refined = nullptr;
        if (RI) {
          int32_t RDW, RDH, RDX, RDY;
          d->IARDW->Decode(decoder, &RDW);
          d->IARDH->Decode(decoder, &RDH);
          d->IARDX->Decode(decoder, &RDX);
          d->IARDY->Decode(decoder, &RDY);
          // Added in 64 bits so that a large delta cannot overflow. A width of 5 with RDW -6 is
          // rejected, while -5 gives 0 and passes this test.
          if (int64_t(symbol->m_Width) + RDW < 0 || int64_t(symbol->m_Height) + RDH < 0) {
            module->ReportError("text region decoding procedure (arith): Invalid RDWI or RDHI value.");
            failed = true;
            break;
          }
          refined = RefineInstance(module, symbol, RDW, RDH, RDX, RDY, *this, decoder, refinementContexts);
          if (!refined) {
            failed = true;
            break;
          }
        }
        Place(SBREG, refined ? refined : symbol, T, &CURS);
        // Only the refined copy is deleted; symbol still belongs to its dictionary.
        JBig2Delete(refined);
        ++NINSTANCES;
        // The loop is driven by a count from the file, so running out of input has to end it here.
        if (decoder->Exhausted()) {
          failed = true;
          break;
        }
      }
    }
  }
  // Decoders passed in by the caller are left alone, with their state advanced.
  if (!shared) {
    JBig2Delete(own.IADT);
    JBig2Delete(own.IAFS);
    JBig2Delete(own.IADS);
    JBig2Delete(own.IAIT);
    JBig2Delete(own.IARI);
    JBig2Delete(own.IARDW);
    JBig2Delete(own.IARDH);
    JBig2Delete(own.IARDX);
    JBig2Delete(own.IARDY);
    JBig2Delete(own.IAID);
  }
  // A partly drawn region is discarded, so the caller gets a complete bitmap or null.
  if (failed) {
    JBig2Delete(SBREG);
    return nullptr;
  }
  return SBREG;
}

// Follows the same steps as the arithmetic form, but reads prefix codes and plain bits, and
// returns at once on errors after deleting what it holds. Refined instances switch to an
// arithmetic decoder for their bitmap data and then return to Huffman reading on the same reader.
CJBig2_Bitmap* CJBig2_TextProc::DecodeTextHuffman(CJBig2_StreamReader* reader,
                                                  CJBig2_MQContext* refinementContexts) {
  CJBig2_Module* module = m_pModule;
  CJBig2_TableDecoder table(module, reader);
  CJBig2_Bitmap* SBREG = JBig2New<CJBig2_Bitmap>(module, int32_t(SBW), int32_t(SBH));
  if (!SBREG) return nullptr;
  SBREG->Fill(SBDEFPIXEL);
  // Used wherever a read fails. For tables other than SBHUFFDS it also covers an out-of-band
  // result, as those calls accept nothing but 0.
  auto tooShort = [&]() {
    module->ReportError("text region decoding procedure (huffman): too short.");
    JBig2Delete(SBREG);
    return nullptr;
  };
  uint32_t LOGSBSTRIPS = JBig2CodeLength(SBSTRIPS);
  if (LOGSBSTRIPS == 0) LOGSBSTRIPS = 1;
  int32_t STRIPT;
  if (table.Decode(SBHUFFDT, &STRIPT) != 0) return tooShort();
  STRIPT = int32_t(0u - uint32_t(STRIPT) * SBSTRIPS);
  int32_t FIRSTS = 0;
  uint32_t NINSTANCES = 0;
  while (NINSTANCES < SBNUMINSTANCES) {
    int32_t DT;
    if (table.Decode(SBHUFFDT, &DT) != 0) return tooShort();
    STRIPT = int32_t(uint32_t(STRIPT) + uint32_t(DT) * SBSTRIPS);
    bool first = true;
    int32_t CURS = 0;
    for (;;) {
      if (first) {
        int32_t DFS;
        if (table.Decode(SBHUFFFS, &DFS) != 0) return tooShort();
        FIRSTS = int32_t(uint32_t(FIRSTS) + uint32_t(DFS));
        CURS = FIRSTS;
        first = false;
      } else {
        int32_t IDS;
        const int32_t r = table.Decode(SBHUFFDS, &IDS);
        if (r < 0) return tooShort();
        // For this table 1 is a regular outcome, the end of the strip; negative values are
        // failures.
        if (r == 1) break;
        CURS = int32_t(uint32_t(CURS) + uint32_t(IDS) + uint32_t(int32_t(SBDSOFFSET)));
      }
      uint32_t CURT = 0;
      // The offset is stored as plain bits, for instance 3 bits when SBSTRIPS is 8.
      if (SBSTRIPS > 1 && reader->ReadBits(LOGSBSTRIPS, &CURT) != 0) return tooShort();
      const int32_t T = int32_t(uint32_t(STRIPT) + CURT);
      // The symbol ID: bits one at a time until they match a code.
      uint32_t code = 0, length = 0, ID = 0;
      bool found = false;
      while (!found) {
        const int32_t bit = reader->ReadBit();
        if (bit < 0) return tooShort();
        code = (code << 1) | uint32_t(bit);
        ++length;
        // Length and value must both match, because the codes 0 and 00 have the same value.
        // Symbols with PREFLEN 0 have no code and cannot match, as length is at least 1 here.
        for (uint32_t i = 0; i < SBNUMSYMS; ++i) {
          if (SBSYMCODES[i].PREFLEN == length && SBSYMCODES[i].code == code) {
            ID = i;
            found = true;
            break;
          }
        }
        // Bounds the search when the bits match no code: it gives up at the 33rd bit.
        if (length > 32 && !found) return tooShort();
      }
      int32_t RI = 0;
      if (SBREFINE) {
        RI = reader->ReadBit();
        if (RI < 0) return tooShort();
      }
      const CJBig2_Bitmap* symbol = SBSYMS[ID];
      if (!RI) {
        if (!symbol) continue;  // nothing placed, not counted
        Place(SBREG, symbol, T, &CURS);
        ++NINSTANCES;
        continue;
      }
      int32_t RDW, RDH, RDX, RDY, RSIZE;
      // The five values are read in stream order, which the short-circuit evaluation preserves.
      if (table.Decode(SBHUFFRDW, &RDW) != 0 || table.Decode(SBHUFFRDH, &RDH) != 0 ||
          table.Decode(SBHUFFRDX, &RDX) != 0 || table.Decode(SBHUFFRDY, &RDY) != 0 ||
          table.Decode(SBHUFFRSIZE, &RSIZE) != 0)
        return tooShort();
      reader->Align();
      // Start of the byte-aligned refinement data, kept to check its size against RSIZE
      // afterwards.
      const uint32_t noted = reader->m_ByteOffset;
      if (!symbol) {
        JBig2Delete(SBREG);
        return nullptr;
      }
      if (int64_t(symbol->m_Width) + RDW < 0 || int64_t(symbol->m_Height) + RDH < 0) {
        module->ReportError("text region decoding procedure (huffman): Invalid RDWI or RDHI value.");
        JBig2Delete(SBREG);
        return nullptr;
      }
      // Each refined instance gets a new arithmetic decoder, while refinementContexts carries its
      // statistics on from one instance to the next.
      CJBig2_MQDecoder* mq = JBig2New<CJBig2_MQDecoder>(module, reader);
      CJBig2_Bitmap* refined =
          mq ? RefineInstance(module, symbol, RDW, RDH, RDX, RDY, *this, mq, refinementContexts) : nullptr;
      JBig2Delete(mq);
      if (!refined) {
        JBig2Delete(SBREG);
        return nullptr;
      }
      reader->Align();
      // The two bytes that end the arithmetic data count towards RSIZE. If the data starts at byte
      // 100 and the reader stands at 108 after aligning, the skip takes it to 110 and RSIZE must
      // be 10.
      reader->Skip(2);
      if (reader->m_ByteOffset - noted != uint32_t(RSIZE)) {
        module->ReportError(
            "text region decoding procedure (huffman):bytes processed by generic refinement region decoding "
            "procedure doesn't equal SBHUFFRSIZE.");
        JBig2Delete(refined);
        JBig2Delete(SBREG);
        return nullptr;
      }
      Place(SBREG, refined, T, &CURS);
      JBig2Delete(refined);
      ++NINSTANCES;
    }
  }
  return SBREG;
}

// Reads the symbol ID code table in two stages: 35 run codes first, then one code length per
// symbol written with those run codes. On success the caller releases *out through the module.
// With no symbols it returns true and leaves *out null, so success must be judged by the return
// value.
bool JBig2DecodeSymbolIdTable(CJBig2_Module* module, CJBig2_StreamReader* reader, uint32_t SBNUMSYMS,
                              CJBig2_SymbolCode** out) {
  *out = nullptr;
  uint32_t runLengths[35], runCodes[35];
  for (uint32_t i = 0; i < 35; ++i) {
    const uint64_t before = reader->BitPosition();
    // Besides the result, the position must have moved by four bits, so that a short read is not
    // taken for a length.
    if (reader->ReadBits(4, &runLengths[i]) != 0 || reader->BitPosition() - before != 4) return false;
    runCodes[i] = 0;
  }
  if (!JBig2AssignPrefixCodes(module, runLengths, 35, runCodes)) return false;
  // No symbols: an empty table; any symbol ID read from it runs out of data.
  if (SBNUMSYMS == 0) return true;
  uint32_t* lengths = JBig2AllocArray<uint32_t>(module, SBNUMSYMS);
  uint32_t* codes = JBig2AllocArray<uint32_t>(module, SBNUMSYMS);
  auto* result = JBig2AllocArray<CJBig2_SymbolCode>(module, SBNUMSYMS);
  auto fail = [&]() {
    module->Release(lengths);
    module->Release(codes);
    module->Release(result);
    return false;
  };
  if (!lengths || !codes || !result) return fail();
  // Cleared first so that the copy into result reads no uninitialised code, whatever the
  // assignment leaves untouched.
  std::memset(codes, 0, sizeof(uint32_t) * SBNUMSYMS);
  uint32_t i = 0;
  while (i < SBNUMSYMS) {
    uint32_t code = 0, length = 0;
    int32_t run = -1;
    while (run < 0) {
      const int32_t bit = reader->ReadBit();
      if (bit < 0) return fail();
      code = (code << 1) | uint32_t(bit);
      ++length;
      for (int32_t r = 0; r < 35; ++r)
        if (runLengths[r] == length && runCodes[r] == code) {
          run = r;
          break;
        }
      // Run code lengths come from 4 bits and so are at most 15; longer input without a match is
      // invalid.
      if (length > 16 && run < 0) return fail();
    }
    // Run codes 0 to 31 are themselves the length of the next symbol's code.
    if (run < 32) {
      lengths[i++] = uint32_t(run);
      continue;
    }
    uint32_t extra = 0, repeat = 0, value = 0;
    // 32 repeats the previous length 3 to 6 times, 33 writes 3 to 10 zeros and 34 writes 11 to 138
    // zeros. Code 32 at the very start has no previous length and repeats 0.
    if (run == 32) {
      if (reader->ReadBits(2, &extra) != 0) return fail();
      repeat = 3 + extra;
      value = i ? lengths[i - 1] : 0;
    } else if (run == 33) {
      if (reader->ReadBits(3, &extra) != 0) return fail();
      repeat = 3 + extra;
    } else {
      if (reader->ReadBits(7, &extra) != 0) return fail();
      repeat = 11 + extra;
    }
    // Keeps the run inside the array. With 100 symbols and i = 95, a repeat of 7 exceeds the 5
    // left and fails. The subtraction cannot wrap, as i is below SBNUMSYMS here.
    if (repeat > SBNUMSYMS - i) return fail();
    for (uint32_t r = 0; r < repeat; ++r) lengths[i++] = value;
  }
  if (!JBig2AssignPrefixCodes(module, lengths, SBNUMSYMS, codes)) return fail();
  for (uint32_t s = 0; s < SBNUMSYMS; ++s) result[s] = {lengths[s], codes[s]};
  module->Release(lengths);
  module->Release(codes);
  *out = result;
  return true;
}

// Parses a text region segment, decodes it and either stores the bitmap in the segment or places
// it through the decoder. The reads must stay in stream order: region header, flags, Huffman
// flags, refinement offsets, instance count, symbol ID table, then the coded data.
int32_t HandleTextRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment) {
  CJBig2_Module* module = decoder->m_pModule;
  CJBig2_StreamReader* reader = decoder->m_pReader;
  CJBig2_TextProc proc(module);
  CJBig2_RegionHeader region;
  uint16_t flags = 0, huffmanFlags = 0;
  bool ok = decoder->ParseRegionHeader(&region) == 0 && reader->ReadShort(&flags);
  proc.SBW = uint32_t(region.width);
  proc.SBH = uint32_t(region.height);
  proc.SBHUFF = flags & 1;
  proc.SBREFINE = (flags >> 1) & 1;
  // Two bits give a strip height of 1, 2, 4 or 8.
  proc.SBSTRIPS = 1u << ((flags >> 2) & 3);
  proc.REFCORNER = (flags >> 4) & 3;
  proc.TRANSPOSED = (flags >> 6) & 1;
  proc.SBCOMBOP = (flags >> 7) & 3;
  proc.SBDEFPIXEL = (flags >> 9) & 1;
  const int32_t offset = (flags >> 10) & 0x1F;
  // Sign-extends a 5-bit two's complement value: 29 becomes -3, 15 stays 15.
  proc.SBDSOFFSET = int8_t(offset >= 16 ? offset - 32 : offset);
  proc.SBRTEMPLATE = (flags >> 15) & 1;
  if (ok && proc.SBHUFF) ok = reader->ReadShort(&huffmanFlags);
  // Only refinement template 0 has these four bytes in the stream; for template 1 SBRAT keeps its
  // zeros.
  if (ok && proc.SBREFINE && proc.SBRTEMPLATE == 0)
    for (int32_t i = 0; i < 4 && ok; ++i) ok = reader->ReadByte(reinterpret_cast<uint8_t*>(&proc.SBRAT[i]));
  ok = ok && reader->ReadInteger(&proc.SBNUMINSTANCES);
  if (!ok) {
    module->ReportError("text region segment : data header too short.");
    return kJBig2TooShort;
  }
  // Summed in 64 bits so that the limit test below sees the true total before it is narrowed.
  uint64_t symbolCount = 0;
  for (int32_t i = 0; i < segment->m_ReferredCount; ++i) {
    CJBig2_SegmentRecord* referred = decoder->FindSegment(segment->m_pReferred[i]);
    if (!referred) {
      module->ReportError("text region segment : can't find refered to segments");
      return kJBig2Error;
    }
    if (referred->Type() == 0 && referred->m_ResultKind == kJBig2ResultSymbols && referred->m_pResult)
      symbolCount += static_cast<const CJBig2_SymbolDictionary*>(referred->m_pResult)->m_NumExported;
  }
  if (symbolCount > 0xFFFFFFFFu) return kJBig2Limit;
  proc.SBNUMSYMS = uint32_t(symbolCount);
  if (proc.SBNUMSYMS) {
    proc.SBSYMS = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, proc.SBNUMSYMS));
    if (!proc.SBSYMS) return kJBig2Error;
    uint32_t at = 0;
    // Uses the same filter as the counting pass, so the array is filled exactly. IDs follow the
    // order of reference: after a dictionary of 10 symbols, the first of the next one has ID 10.
    // The pointers are borrowed from the dictionaries. FindSegment needs no null test here because
    // the first pass has already returned for a missing segment.
    for (int32_t i = 0; i < segment->m_ReferredCount; ++i) {
      CJBig2_SegmentRecord* referred = decoder->FindSegment(segment->m_pReferred[i]);
      if (referred->Type() != 0 || referred->m_ResultKind != kJBig2ResultSymbols || !referred->m_pResult)
        continue;
      const auto* dictionary = static_cast<const CJBig2_SymbolDictionary*>(referred->m_pResult);
      for (uint32_t s = 0; s < dictionary->m_NumExported; ++s)
        proc.SBSYMS[at++] = dictionary->m_ppExported[s];
    }
  }
  // Holds the standard tables built here, for deletion at the end. User tables stay with their
  // segments and must not be put in it.
  CJBig2_CodeTable* owned[8] = {};
  CJBig2_MQContext* contexts = nullptr;
  int32_t code = kJBig2Success;
  // Records the error instead of returning, so that control still reaches the releases at the end
  // of the function.
  auto fail = [&](const char* message, int32_t result) {
    if (message) module->ReportError(message);
    code = result;
  };
  if (proc.SBHUFF) {
    if (!JBig2DecodeSymbolIdTable(module, reader, proc.SBNUMSYMS, &proc.SBSYMCODES))
      fail("text region segment: symbol ID huffman table decode failure!", kJBig2Error);
    else
      reader->Align();
  } else {
    proc.SBSYMCODELEN = JBig2CodeLength(proc.SBNUMSYMS);
  }
  if (code == kJBig2Success && proc.SBHUFF) {
    const uint32_t fs = huffmanFlags & 3, ds = (huffmanFlags >> 2) & 3, dt = (huffmanFlags >> 4) & 3;
    const uint32_t rdw = (huffmanFlags >> 6) & 3, rdh = (huffmanFlags >> 8) & 3,
                   rdx = (huffmanFlags >> 10) & 3;
    const uint32_t rdy = (huffmanFlags >> 12) & 3, rsize = (huffmanFlags >> 14) & 1;
    // Counts the user tables taken so far. The n-th field that asks for one gets the n-th referred
    // table segment (type 53), so the fields must be resolved in their fixed order: if SBHUFFFS
    // and SBHUFFDT both ask, SBHUFFFS gets the first.
    int32_t user = 0;
    auto userTable = [&]() -> const CJBig2_CodeTable* {
      CJBig2_SegmentRecord* tableSegment = decoder->FindReferredSegment(segment, 53, user++);
      return tableSegment && tableSegment->m_ResultKind == kJBig2ResultTable
                 ? static_cast<const CJBig2_CodeTable*>(tableSegment->m_pResult)
                 : nullptr;
    };
    auto standard = [&](int32_t slot, int32_t number) -> const CJBig2_CodeTable* {
      // A filled slot is reused whatever number is asked for, so a slot must stand for one table.
      // A table that did not build properly gives null but stays in owned and is still deleted.
      if (!owned[slot]) owned[slot] = JBig2New<CJBig2_CodeTable>(module, number);
      return owned[slot] && owned[slot]->m_bOk ? owned[slot] : nullptr;
    };
    // The refinement delta tables B.14 and B.15 are made once each and shared by the four uses.
    auto refinementTable = [&](uint32_t selection) -> const CJBig2_CodeTable* {
      return selection == 0 ? standard(6, 14) : selection == 1 ? standard(7, 15) : userTable();
    };
    // Selection 2 has no meaning for these fields and would otherwise fall through to a user
    // table.
    if (fs == 2 || rdw == 2 || rdh == 2 || rdx == 2 || rdy == 2) {
      fail(
          "text region segment : SBHUFFFS=2 or SBHUFFRDW=2 or SBHUFFRDH=2 or SBHUFFRDX=2 or SBHUFFRDY=2 is "
          "not "
          "permitted",
          kJBig2Error);
    }
    struct {
      const CJBig2_CodeTable** table;
      const char* message;
    } steps[8] = {{&proc.SBHUFFFS, "text region segment : SBHUFFFS can't find user supplied table"},
                  {&proc.SBHUFFDS, "text region segment : SBHUFFDS can't find user supplied table"},
                  {&proc.SBHUFFDT, "text region segment : SBHUFFDT can't find user supplied table"},
                  {&proc.SBHUFFRDW, "text region segment : SBHUFFRDW can't find user supplied table"},
                  {&proc.SBHUFFRDH, "text region segment : SBHUFFRDH can't find user supplied table"},
                  {&proc.SBHUFFRDX, "text region segment : SBHUFFRDX can't find user supplied table"},
                  {&proc.SBHUFFRDY, "text region segment : SBHUFFRDY can't find user supplied table"},
                  {&proc.SBHUFFRSIZE, "text region segment : SBHUFFRSIZE can't find user supplied table"}};
    // Stops at the first failure, so the message names the first field without a table.
    for (int32_t step = 0; step < 8 && code == kJBig2Success; ++step) {
      const CJBig2_CodeTable* table = nullptr;
      switch (step) {
        case 0:
          table = fs == 0 ? standard(0, 6) : fs == 1 ? standard(0, 7) : userTable();
          break;
        case 1:
          // Selections 0 to 2 map to consecutive standard tables, here 8 to 10 and for SBHUFFDT 11
          // to 13; 3 asks for a user table.
          table = ds == 3 ? userTable() : standard(1, 8 + int32_t(ds));
          break;
        case 2:
          table = dt == 3 ? userTable() : standard(2, 11 + int32_t(dt));
          break;
        case 3:
          table = refinementTable(rdw);
          break;
        case 4:
          table = refinementTable(rdh);
          break;
        case 5:
          table = refinementTable(rdx);
          break;
        case 6:
          table = refinementTable(rdy);
          break;
        default:
          table = rsize == 0 ? standard(3, 1) : userTable();
          break;
      }
      *steps[step].table = table;
      if (!table) fail(steps[step].message, kJBig2Error);
    }
  }
  if (code == kJBig2Success && proc.SBREFINE) {
    // One context per pattern of template pixels: 10 pixels give 1024 for template 1, 13 give 8192
    // for template 0.
    contexts = JBig2NewContexts(module, proc.SBRTEMPLATE ? 1024 : 8192);
    if (!contexts) code = kJBig2Error;
  }
  CJBig2_Bitmap* result = nullptr;
  if (code == kJBig2Success) {
    segment->m_ResultKind = kJBig2ResultBitmap;
    if (proc.SBHUFF) {
      result = proc.DecodeTextHuffman(reader, contexts);
      reader->Align();
    } else {
      CJBig2_MQDecoder* mq = JBig2New<CJBig2_MQDecoder>(module, reader);
      if (mq) result = proc.DecodeTextArith(mq, contexts, nullptr);
      JBig2Delete(mq);
      reader->Align();
      // Steps over the two bytes that end the arithmetic data, leaving the reader behind the
      // segment's data.
      reader->Skip(2);
    }
    if (!result) {
      segment->m_ResultKind = kJBig2ResultNone;
      code = kJBig2Error;
    } else if (segment->Type() == 4) {
      segment->m_pResult = result;
    } else {
      segment->m_ResultKind = kJBig2ResultNone;
      decoder->PlaceRegion(region, result);
    }
  }
  // Frees just the array of pointers; the symbol bitmaps remain with their dictionaries.
  module->Release(proc.SBSYMS);
  module->Release(proc.SBSYMCODES);
  module->Release(contexts);
  for (auto* table : owned) JBig2Delete(table);
  return code;
}
