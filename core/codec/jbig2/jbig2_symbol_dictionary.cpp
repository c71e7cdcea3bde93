/*
 * Decodes a symbol dictionary segment into a list of exported glyph bitmaps. The segment handler
 * parses the header, gathers the symbols of the dictionaries it refers to, prepares Huffman tables
 * or arithmetic contexts, and runs one of two decoders. Both decoders read new symbols in classes
 * of equal height, where later symbols may be built from earlier ones, then read run lengths
 * saying which symbols to export, and finish in BuildDictionary. Input symbols are borrowed and
 * copied on export, while new symbols are moved into the result or deleted. Adapted contexts can
 * be handed on to a later dictionary.
 */
#include "core/codec/jbig2/jbig2_symbol_dictionary.h"

#include <cstring>

#include "core/codec/jbig2/jbig2_decoder.h"
#include "core/codec/jbig2/jbig2_generic_region.h"
#include "core/codec/jbig2/jbig2_text_region.h"

CJBig2_SymbolDictionary::CJBig2_SymbolDictionary(CJBig2_Module* module)
    : CJBig2_Object(module),
      m_NumExported(0),
      m_ppExported(nullptr),
      m_bContextsRetained(0),
      m_pGenericContexts(nullptr),
      m_pRefinementContexts(nullptr),
      m_GenericCount(0),
      m_RefinementCount(0) {}

// The dictionary owns its bitmaps and any retained contexts. Entries may be null, for symbols of
// zero width or height, and JBig2Delete accepts that. m_NumExported must not run ahead of the
// filled entries, or unset pointers would be deleted here.
CJBig2_SymbolDictionary::~CJBig2_SymbolDictionary() {
  for (uint32_t i = 0; i < m_NumExported; ++i) JBig2Delete(m_ppExported[i]);
  m_pModule->Release(m_ppExported);
  m_pModule->Release(m_pGenericContexts);
  m_pModule->Release(m_pRefinementContexts);
}

// The zeroed template coordinates matter because the segment handler reads SDAT and SDRAT only for
// some header flags and leaves them untouched otherwise.
CJBig2_SymbolDictProc::CJBig2_SymbolDictProc(CJBig2_Module* module) : CJBig2_Object(module) {
  SDHUFF = SDREFAGG = 0;
  SDNUMINSYMS = SDNUMNEWSYMS = SDNUMEXSYMS = 0;
  SDINSYMS = nullptr;
  SDHUFFDH = SDHUFFDW = SDHUFFBMSIZE = SDHUFFAGGINST = nullptr;
  SDTEMPLATE = 0;
  std::memset(SDAT, 0, sizeof(SDAT));
  SDRTEMPLATE = 0;
  std::memset(SDRAT, 0, sizeof(SDRAT));
}

namespace {

// Deletes the bitmaps but not the array holding them, which the caller releases itself.
void DeleteSymbols(CJBig2_Bitmap** symbols, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) JBig2Delete(symbols[i]);
}

// SDINSYMS followed by the first 'decoded' new symbols; null on failure.
CJBig2_Bitmap** JoinSymbols(CJBig2_Module* module, CJBig2_Bitmap** input, uint32_t inputCount,
                            CJBig2_Bitmap** added, uint32_t addedCount) {
  const uint32_t total = inputCount + addedCount;
  // An empty set still asks for one entry, so that null can mean failure. Just the pointers are
  // copied: the caller releases the array, and the bitmaps stay with their owners.
  auto** joined = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, total ? total : 1));
  if (!joined) return nullptr;
  if (inputCount) std::memcpy(joined, input, sizeof(CJBig2_Bitmap*) * inputCount);
  if (addedCount) std::memcpy(joined + inputCount, added, sizeof(CJBig2_Bitmap*) * addedCount);
  return joined;
}

// Codes a symbol as a correction of an existing one, shifted by RDX and RDY. The contexts come
// from the caller and are shared by successive symbols, so what one symbol teaches them helps the
// next. The caller owns the returned bitmap; null means failure.
CJBig2_Bitmap* RefineSymbol(CJBig2_Module* module, const CJBig2_Bitmap* reference, uint32_t width,
                            uint32_t height, int32_t RDX, int32_t RDY, const CJBig2_SymbolDictProc& proc,
                            CJBig2_MQDecoder* decoder, CJBig2_MQContext* contexts) {
  CJBig2_RefineProc* refine = JBig2New<CJBig2_RefineProc>(module);
  if (!refine) return nullptr;
  refine->GRW = width;
  refine->GRH = height;
  refine->GRTEMPLATE = proc.SDRTEMPLATE;
  refine->GRREFERENCE = reference;
  refine->GRREFERENCEDX = RDX;
  refine->GRREFERENCEDY = RDY;
  refine->TPGRON = 0;
  std::memcpy(refine->GRAT, proc.SDRAT, 4);
  CJBig2_Bitmap* result = refine->DecodeRefinement(decoder, contexts);
  JBig2Delete(refine);
  return result;
}

// One set serves a whole dictionary, including the text regions inside aggregate symbols. Creating
// fresh decoders for each aggregate would lose their adapted state and put the decoding out of
// step with the data.
struct SymbolArithDecoders {
  CJBig2_IntDecoder *IADH, *IADW, *IAEX, *IAAI;
  CJBig2_TextDecoders text;
};

}  // namespace

// Builds one symbol by decoding a small text region of the symbol's size, in which instances of
// known symbols are placed, optionally refined, and combined with OR. Arithmetic coding uses
// decoder and sharedDecoders and gets a null reader; Huffman coding uses reader and gets null for
// those two. Null is returned on failure.
CJBig2_Bitmap* CJBig2_SymbolDictProc::DecodeAggregate(uint32_t instances, uint32_t width, uint32_t height,
                                                      CJBig2_Bitmap** newSymbols, uint32_t decoded,
                                                      CJBig2_MQDecoder* decoder, CJBig2_StreamReader* reader,
                                                      CJBig2_MQContext* refinement,
                                                      const void* sharedDecoders) {
  CJBig2_Module* module = m_pModule;
  CJBig2_TextProc* text = JBig2New<CJBig2_TextProc>(module);
  if (!text) return nullptr;
  text->SBHUFF = SDHUFF;
  text->SBREFINE = 1;
  text->SBW = width;
  text->SBH = height;
  text->SBNUMINSTANCES = instances;
  text->SBSTRIPS = 1;
  // The usable symbols are the inputs plus the new ones finished so far, so an aggregate can't
  // refer to itself or to a later symbol.
  text->SBNUMSYMS = SDNUMINSYMS + decoded;
  text->SBSYMS = JoinSymbols(module, SDINSYMS, SDNUMINSYMS, newSymbols, decoded);
  text->SBDEFPIXEL = 0;
  text->SBCOMBOP = kJBig2ComposeOr;
  text->TRANSPOSED = 0;
  text->REFCORNER = 1;
  text->SBDSOFFSET = 0;
  text->SBRTEMPLATE = SDRTEMPLATE;
  std::memcpy(text->SBRAT, SDRAT, 4);
  CJBig2_Bitmap* result = nullptr;
  if (text->SBSYMS) {
    if (!SDHUFF) {
      const auto* shared = static_cast<const SymbolArithDecoders*>(sharedDecoders);
      // The identifier length is taken from the shared decoder, which was sized for the final
      // number of symbols and not for the number decoded so far.
      text->SBSYMCODELEN = shared->text.IAID->m_CodeLength;
      result = text->DecodeTextArith(decoder, refinement, &shared->text);
    } else {
      // Aggregates don't choose their tables in the segment header: they use B.6, B.8, B.11, B.15
      // and B.1.
      CJBig2_CodeTable* fs = JBig2New<CJBig2_CodeTable>(module, 6);
      CJBig2_CodeTable* ds = JBig2New<CJBig2_CodeTable>(module, 8);
      CJBig2_CodeTable* dt = JBig2New<CJBig2_CodeTable>(module, 11);
      CJBig2_CodeTable* rd = JBig2New<CJBig2_CodeTable>(module, 15);
      CJBig2_CodeTable* rsize = JBig2New<CJBig2_CodeTable>(module, 1);
      uint32_t codeLength = JBig2CodeLength(text->SBNUMSYMS);
      if (codeLength == 0) codeLength = 1;
      text->SBSYMCODES = JBig2AllocArray<CJBig2_SymbolCode>(module, text->SBNUMSYMS);
      if (fs && ds && dt && rd && rsize && fs->m_bOk && ds->m_bOk && dt->m_bOk && rd->m_bOk && rsize->m_bOk &&
          text->SBSYMCODES) {
        // The symbol codes have a fixed length and equal the symbol's index, so with three bits
        // symbol 5 is read as 101.
        for (uint32_t i = 0; i < text->SBNUMSYMS; ++i) text->SBSYMCODES[i] = {codeLength, i};
        text->SBHUFFFS = fs;
        text->SBHUFFDS = ds;
        text->SBHUFFDT = dt;
        // One table serves the four refinement fields, and is therefore deleted once below.
        text->SBHUFFRDW = text->SBHUFFRDH = text->SBHUFFRDX = text->SBHUFFRDY = rd;
        text->SBHUFFRSIZE = rsize;
        result = text->DecodeTextHuffman(reader, refinement);
      }
      module->Release(text->SBSYMCODES);
      JBig2Delete(fs);
      JBig2Delete(ds);
      JBig2Delete(dt);
      JBig2Delete(rd);
      JBig2Delete(rsize);
    }
  }
  // Releases the joined pointer array alone; the bitmaps in it belong to the input dictionaries
  // and to the caller's list of new symbols.
  module->Release(text->SBSYMS);
  JBig2Delete(text);
  return result;
}

// Takes over the new symbols whatever happens: exported ones move into the dictionary, the others
// are deleted, and on failure they are deleted together. exportFlags covers the inputs first, then
// the new symbols. With 2 inputs, 3 new symbols, flags 0 1 1 0 1 and SDNUMEXSYMS 2, the result
// holds a copy of input 1 and new symbol 0, while new symbols 1 and 2 are deleted.
CJBig2_SymbolDictionary* CJBig2_SymbolDictProc::BuildDictionary(CJBig2_Bitmap** newSymbols,
                                                                const uint8_t* exportFlags) {
  CJBig2_Module* module = m_pModule;
  CJBig2_SymbolDictionary* dictionary = JBig2New<CJBig2_SymbolDictionary>(module);
  if (dictionary && SDNUMEXSYMS) {
    dictionary->m_ppExported = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, SDNUMEXSYMS));
    if (!dictionary->m_ppExported) {
      JBig2Delete(dictionary);
      dictionary = nullptr;
    }
  }
  if (!dictionary) {
    // Both decoders call this after filling SDNUMNEWSYMS entries, so the full count can be
    // deleted.
    DeleteSymbols(newSymbols, SDNUMNEWSYMS);
    return nullptr;
  }
  uint32_t j = 0;
  for (uint32_t i = 0; i < SDNUMINSYMS + SDNUMNEWSYMS; ++i) {
    const bool isNew = i >= SDNUMINSYMS;
    CJBig2_Bitmap* symbol = isNew ? newSymbols[i - SDNUMINSYMS] : SDINSYMS[i];
    // Flags beyond SDNUMEXSYMS find no room in the array, and a new symbol flagged that late is
    // deleted like an unflagged one.
    if (exportFlags[i] && j < SDNUMEXSYMS) {
      // An input symbol still belongs to the dictionary it came from, so exporting the pointer
      // itself would lead to a double delete.
      if (isNew)
        dictionary->m_ppExported[j] = symbol;
      else
        dictionary->m_ppExported[j] = symbol ? JBig2New<CJBig2_Bitmap>(module, *symbol) : nullptr;
      ++j;
      dictionary->m_NumExported = j;
    } else if (isNew) {
      JBig2Delete(symbol);
    }
  }
  dictionary->m_NumExported = j;
  return dictionary;
}

// Reads the symbols and the export flags from one arithmetic-coded stream. The generic and
// refinement contexts adapt while decoding and remain the caller's, which may keep them for a
// later dictionary. A failure inside the loops clears ok and falls through to the common cleanup,
// and the result stays null.
CJBig2_SymbolDictionary* CJBig2_SymbolDictProc::DecodeSymbolDictArith(CJBig2_MQDecoder* decoder,
                                                                      CJBig2_MQContext* generic,
                                                                      CJBig2_MQContext* refinement) {
  CJBig2_Module* module = m_pModule;
  const uint64_t totalSymbols = uint64_t(SDNUMINSYMS) + SDNUMNEWSYMS;
  SymbolArithDecoders d{};
  // Listing the slots lets creation and cleanup be loops. Creation continues after a failure, so
  // each slot holds a decoder or null by the time cleanup runs.
  CJBig2_IntDecoder** ints[13] = {&d.IADH,       &d.IADW,       &d.IAEX,      &d.IAAI,      &d.text.IADT,
                                  &d.text.IAFS,  &d.text.IADS,  &d.text.IAIT, &d.text.IARI, &d.text.IARDW,
                                  &d.text.IARDH, &d.text.IARDX, &d.text.IARDY};
  bool ok = totalSymbols <= 0xFFFFFFFFu;
  for (auto* slot : ints) {
    *slot = JBig2New<CJBig2_IntDecoder>(module);
    ok = ok && *slot;
  }
  // The identifier length depends on inputs plus new symbols, including those not decoded yet, and
  // so stays constant for the whole dictionary. With one symbol or none, an identifier takes no
  // bits.
  d.text.IAID =
      JBig2New<CJBig2_IdDecoder>(module, totalSymbols <= 1 ? 0 : JBig2CodeLength(uint32_t(totalSymbols)));
  ok = ok && d.text.IAID;
  auto** newSymbols = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, SDNUMNEWSYMS ? SDNUMNEWSYMS : 1));
  auto* exportFlags = static_cast<uint8_t*>(module->Allocate(uint32_t(totalSymbols ? totalSymbols : 1)));
  ok = ok && newSymbols && exportFlags;
  if (newSymbols) std::memset(newSymbols, 0, sizeof(CJBig2_Bitmap*) * (SDNUMNEWSYMS ? SDNUMNEWSYMS : 1));
  uint32_t decoded = 0;
  CJBig2_SymbolDictionary* result = nullptr;
  auto fail = [&](const char* message) {
    if (message) module->ReportError(message);
    ok = false;
  };
  if (ok) {
    int32_t HCHEIGHT = 0;
    uint32_t emptyClasses = 0;
    // One pass handles one height class. The height is coded as a difference from the previous
    // class, so HCHEIGHT must survive from pass to pass, while the width starts again at 0.
    while (ok && decoded < SDNUMNEWSYMS) {
      int32_t DH;
      d.IADH->Decode(decoder, &DH);
      // Adding in 64 bits keeps an extreme difference from overflowing before the range test.
      const int64_t height = int64_t(HCHEIGHT) + DH;
      if (height < 0 || height > 65535) {
        fail("symbol dictionary decoding procedure (arith): invalid HCHEIGHT value.");
        break;
      }
      HCHEIGHT = int32_t(height);
      int32_t SYMWIDTH = 0;
      const uint32_t classStart = decoded;
      for (;;) {
        int32_t DW;
        // An out-of-band value ends the class. It is expected even after the last symbol, which is
        // why the count is checked after this read and not in the loop condition.
        if (!d.IADW->Decode(decoder, &DW)) break;
        if (decoded >= SDNUMNEWSYMS) {
          fail("symbol dictionary decoding procedure (arith): NSYMSDECODED >= SDNUMNEWSYMS.");
          break;
        }
        // Widths are differences within the class: DW values of 10, 3 and -2 give the widths 10,
        // 13 and 11.
        const int64_t width = int64_t(SYMWIDTH) + DW;
        if (width < 0 || width > 65535) {
          fail("symbol dictionary decoding procedure (arith): invalid SYMWIDTH value.");
          break;
        }
        SYMWIDTH = int32_t(width);
        CJBig2_Bitmap* symbol = nullptr;
        // A symbol without area has no bitmap data in the stream, but it still takes a slot, as
        // null, so that later identifiers keep their meaning.
        if (HCHEIGHT != 0 && SYMWIDTH != 0) {
          if (!SDREFAGG) {
            CJBig2_GenericProc* gen = JBig2New<CJBig2_GenericProc>(module);
            if (gen) {
              gen->GBW = uint32_t(SYMWIDTH);
              gen->GBH = uint32_t(HCHEIGHT);
              gen->GBTEMPLATE = SDTEMPLATE;
              // The generic region decoder is new for each symbol, while the contexts passed to it
              // below carry on from one symbol to the next.
              for (int32_t i = 0; i < 8; ++i) gen->GBAT[i] = SDAT[i];
              symbol = gen->DecodeGenericArith(decoder, generic);
              JBig2Delete(gen);
            }
            if (!symbol) {
              fail(nullptr);
              break;
            }
          } else {
            int32_t REFAGGNINST;
            d.IAAI->Decode(decoder, &REFAGGNINST);
            // A single instance is coded in short form, as an identifier and an offset without a
            // text region around it. Counts above 1 go through DecodeAggregate, and a count below
            // 1 leaves the slot null.
            if (REFAGGNINST == 1) {
              const uint32_t ID = d.text.IAID->Decode(decoder);
              int32_t RDX, RDY;
              d.text.IARDX->Decode(decoder, &RDX);
              d.text.IARDY->Decode(decoder, &RDY);
              // The identifier can exceed the symbols known so far, because its length allows for
              // later ones. With 4 inputs and 2 decoded, 0 to 5 are valid, and 4 means
              // newSymbols[0].
              if (uint64_t(ID) >= uint64_t(SDNUMINSYMS) + decoded) {
                module->ReportError(
                    "symbol dictionary decoding procedure (arith): refinement references unknown symbol %d",
                    ID);
                fail(nullptr);
                break;
              }
              const CJBig2_Bitmap* reference = ID < SDNUMINSYMS ? SDINSYMS[ID] : newSymbols[ID - SDNUMINSYMS];
              // The reference is null when it names a symbol without area, and refining that
              // counts as a failure.
              symbol = reference ? RefineSymbol(module, reference, uint32_t(SYMWIDTH), uint32_t(HCHEIGHT),
                                                RDX, RDY, *this, decoder, refinement)
                                 : nullptr;
              if (!symbol) {
                fail(nullptr);
                break;
              }
            } else if (REFAGGNINST > 1) {
              symbol = DecodeAggregate(uint32_t(REFAGGNINST), uint32_t(SYMWIDTH), uint32_t(HCHEIGHT),
                                       newSymbols, decoded, decoder, nullptr, refinement, &d);
              if (!symbol) {
                fail(nullptr);
                break;
              }
            }
          }
        }
        newSymbols[decoded++] = symbol;
        // Tested after the symbol is stored and counted, so the cleanup also frees the symbol
        // during which the data ran out.
        if (decoder->Exhausted()) {
          fail(nullptr);
          break;
        }
      }
      if (!ok) break;
      // A class may be empty, but such a class brings the outer loop no closer to its end. The
      // counter stops a long unbroken run of them and restarts as soon as a class yields a symbol.
      emptyClasses = decoded == classStart ? emptyClasses + 1 : 0;
      if (emptyClasses > 32768) fail("Enter an infinite loop.");
    }
    // Export flags.
    uint32_t EXINDEX = 0, zeroRuns = 0;
    uint8_t CUREXFLAG = 0;
    // The flags are runs of alternating value starting with 0: with five symbols, runs of 2 and 3
    // give 0 0 1 1 1. A run of length 0 just flips the value, which lets the first symbol be
    // exported.
    while (ok && EXINDEX < totalSymbols) {
      int32_t EXRUNLENGTH;
      d.IAEX->Decode(decoder, &EXRUNLENGTH);
      // The cast turns a negative run into at least 2147483648, which this comparison rejects
      // unless the total itself is that large.
      if (uint64_t(EXINDEX) + uint32_t(EXRUNLENGTH) > totalSymbols) {
        fail("symbol dictionary decoding procedure (arith): Invalid EXRUNLENGTH value.");
        break;
      }
      std::memset(exportFlags + EXINDEX, CUREXFLAG, uint32_t(EXRUNLENGTH));
      // Zero runs don't advance EXINDEX, so they are limited in the same way as empty height
      // classes.
      if (EXRUNLENGTH == 0) {
        if (++zeroRuns > 32768) {
          fail("Enter an infinite loop.");
          break;
        }
      } else {
        zeroRuns = 0;
      }
      EXINDEX += uint32_t(EXRUNLENGTH);
      CUREXFLAG = !CUREXFLAG;
    }
    if (ok) {
      result = BuildDictionary(newSymbols, exportFlags);
      decoded = 0;  // taken over
    }
  }
  // The count is above zero here only after a failure, because BuildDictionary has otherwise taken
  // the symbols over.
  if (newSymbols) DeleteSymbols(newSymbols, decoded);
  module->Release(newSymbols);
  module->Release(exportFlags);
  for (auto* slot : ints) JBig2Delete(*slot);
  JBig2Delete(d.text.IAID);
  return result;
}

// Without SDREFAGG, a height class first lists its widths and then stores one bitmap holding its
// symbols side by side, which is cut up afterwards. With SDREFAGG, each symbol with area is
// decoded as soon as its width is known, and its refinement data is arithmetic-coded within the
// Huffman stream. Cleanup and ownership follow the arithmetic version.
CJBig2_SymbolDictionary* CJBig2_SymbolDictProc::DecodeSymbolDictHuffman(CJBig2_StreamReader* reader,
                                                                        CJBig2_MQContext* generic,
                                                                        CJBig2_MQContext* refinement,
                                                                        IQV_PauseMonitor*) {
  (void)generic;
  CJBig2_Module* module = m_pModule;
  const uint64_t totalSymbols = uint64_t(SDNUMINSYMS) + SDNUMNEWSYMS;
  CJBig2_TableDecoder table(module, reader);
  auto** newSymbols = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, SDNUMNEWSYMS ? SDNUMNEWSYMS : 1));
  auto* widths = JBig2AllocArray<uint32_t>(module, SDNUMNEWSYMS ? SDNUMNEWSYMS : 1);
  auto* exportFlags = static_cast<uint8_t*>(module->Allocate(uint32_t(totalSymbols ? totalSymbols : 1)));
  // B.1 is needed for the export runs in any case and for the data size of single refinements;
  // B.15 supplies the refinement offsets.
  CJBig2_CodeTable* b1 = JBig2New<CJBig2_CodeTable>(module, 1);
  CJBig2_CodeTable* b15 = SDREFAGG ? JBig2New<CJBig2_CodeTable>(module, 15) : nullptr;
  bool ok = totalSymbols <= 0xFFFFFFFFu && newSymbols && widths && exportFlags && b1 && b1->m_bOk &&
            (!SDREFAGG || (b15 && b15->m_bOk));
  if (newSymbols) std::memset(newSymbols, 0, sizeof(CJBig2_Bitmap*) * (SDNUMNEWSYMS ? SDNUMNEWSYMS : 1));
  if (widths) std::memset(widths, 0, sizeof(uint32_t) * (SDNUMNEWSYMS ? SDNUMNEWSYMS : 1));
  uint32_t decoded = 0;
  CJBig2_SymbolDictionary* result = nullptr;
  auto fail = [&](const char* message) {
    if (message) module->ReportError(message);
    ok = false;
  };
  const char* kTooShort = "symbol dictionary decoding procedure (huffman): too short.";
  int32_t HCHEIGHT = 0;
  while (ok && decoded < SDNUMNEWSYMS) {
    int32_t DH;
    if (table.Decode(SDHUFFDH, &DH) != 0) {
      fail(kTooShort);
      break;
    }
    const int64_t height = int64_t(HCHEIGHT) + DH;
    if (height < 0 || height > 65535) {
      fail("symbol dictionary decoding procedure (huffman): invalid HCHEIGHT value.");
      break;
    }
    HCHEIGHT = int32_t(height);
    int32_t SYMWIDTH = 0;
    uint32_t TOTWIDTH = 0;
    const uint32_t HCFIRSTSYM = decoded;
    for (;;) {
      int32_t DW;
      const int32_t r = table.Decode(SDHUFFDW, &DW);
      if (r < 0) {
        fail(kTooShort);
        break;
      }
      // Out-of-band closes the class, whereas a negative result above means the data ended.
      if (r == 1) break;
      if (decoded >= SDNUMNEWSYMS) {
        fail("symbol dictionary decoding procedure (huffman): NSYMSDECODED >= SDNUMNEWSYMS.");
        break;
      }
      const int64_t width = int64_t(SYMWIDTH) + DW;
      if (width < 0 || width > 65535) {
        fail("symbol dictionary decoding procedure (huffman): invalid SYMWIDTH value.");
        break;
      }
      SYMWIDTH = int32_t(width);
      // Without SDREFAGG the bitmap comes later, so just the width is noted and the slot stays
      // null until the collective bitmap is cut. With SDREFAGG this branch handles symbols without
      // area, which have no further data.
      if (!SDREFAGG || HCHEIGHT == 0 || SYMWIDTH == 0) {
        widths[decoded] = uint32_t(SYMWIDTH);
        TOTWIDTH += uint32_t(SYMWIDTH);
        newSymbols[decoded++] = nullptr;
        continue;
      }
      int32_t REFAGGNINST;
      if (table.Decode(SDHUFFAGGINST, &REFAGGNINST) != 0) {
        fail(kTooShort);
        break;
      }
      CJBig2_Bitmap* symbol = nullptr;
      if (REFAGGNINST == 1) {
        // The identifier is a plain fixed-length number sized for the final symbol count, with a
        // minimum of one bit even when a single symbol exists.
        uint32_t codeLength = JBig2CodeLength(uint32_t(totalSymbols));
        if (codeLength == 0) codeLength = 1;
        uint32_t ID = 0;
        int32_t RDX, RDY, BMSIZE;
        if (reader->ReadBits(codeLength, &ID) != 0 || table.Decode(b15, &RDX) != 0 ||
            table.Decode(b15, &RDY) != 0 || table.Decode(b1, &BMSIZE) != 0) {
          fail(kTooShort);
          break;
        }
        // The refinement data starts on a byte boundary, and its size is measured from there.
        reader->Align();
        const uint32_t noted = reader->m_ByteOffset;
        if (uint64_t(ID) >= uint64_t(SDNUMINSYMS) + decoded) {
          fail(nullptr);
          break;
        }
        const CJBig2_Bitmap* reference = ID < SDNUMINSYMS ? SDINSYMS[ID] : newSymbols[ID - SDNUMINSYMS];
        // Each refined symbol starts a new arithmetic decoder at the current byte, while the
        // refinement contexts continue from the previous symbol.
        CJBig2_MQDecoder* mq = reference ? JBig2New<CJBig2_MQDecoder>(module, reader) : nullptr;
        symbol = mq ? RefineSymbol(module, reference, uint32_t(SYMWIDTH), uint32_t(HCHEIGHT), RDX, RDY, *this,
                                   mq, refinement)
                    : nullptr;
        JBig2Delete(mq);
        if (!symbol) {
          fail(nullptr);
          break;
        }
        reader->Align();
        // The two bytes skipped belong to the coded size, so the skip must come before the
        // comparison. If the data began at byte 100 and the reader stands at 118 after aligning,
        // the skip leads to 120 and BMSIZE must be 20.
        reader->Skip(2);
        if (reader->m_ByteOffset - noted != uint32_t(BMSIZE)) {
          // The symbol isn't in newSymbols yet, so the common cleanup wouldn't find it.
          JBig2Delete(symbol);
          fail(
              "symbol dictionary decoding procedure (huffman):bytes processed by generic refinement region "
              "decoding "
              "procedure doesn't equal SBHUFFRSIZE.");
          break;
        }
      } else if (REFAGGNINST > 1) {
        symbol = DecodeAggregate(uint32_t(REFAGGNINST), uint32_t(SYMWIDTH), uint32_t(HCHEIGHT), newSymbols,
                                 decoded, nullptr, reader, refinement, nullptr);
        if (!symbol) {
          fail(nullptr);
          break;
        }
      }
      newSymbols[decoded++] = symbol;
    }
    if (!ok) break;
    // Symbols made by refinement or aggregation already have their bitmaps, so no collective
    // bitmap follows.
    if (SDREFAGG) continue;
    // The collective bitmap of the height class (T.88 6.5.9).
    int32_t BMSIZE;
    if (table.Decode(SDHUFFBMSIZE, &BMSIZE) != 0) {
      fail(kTooShort);
      break;
    }
    reader->Align();
    CJBig2_Bitmap* collective = nullptr;
    // A size of 0 marks uncompressed rows, each padded to a whole byte: a total width of 34 takes
    // 5 bytes per row.
    if (BMSIZE == 0) {
      const uint32_t rowBytes = (TOTWIDTH + 7) >> 3;
      // Checked before copying, because the loop below reads through a raw pointer. The product is
      // formed in 64 bits so that it can't wrap.
      if (uint64_t(HCHEIGHT) * rowBytes > reader->BytesLeft()) {
        fail(kTooShort);
        break;
      }
      if (TOTWIDTH && HCHEIGHT) {
        collective = JBig2New<CJBig2_Bitmap>(module, int32_t(TOTWIDTH), HCHEIGHT);
        // The bitmap object can exist without pixel memory; treating that as no bitmap keeps the
        // row copy from writing through null.
        if (collective && !collective->m_pData) {
          JBig2Delete(collective);
          collective = nullptr;
        }
      }
      for (int32_t y = 0; y < HCHEIGHT; ++y) {
        if (collective) std::memcpy(collective->Row(y), reader->Pointer(), rowBytes);
        // The rows are passed over even without a bitmap to receive them, so the reader still
        // reaches the next height class.
        reader->Skip(rowBytes);
      }
    } else if (TOTWIDTH && HCHEIGHT) {
      CJBig2_GenericProc* gen = JBig2New<CJBig2_GenericProc>(module);
      if (gen) {
        gen->MMR = 1;
        gen->GBW = TOTWIDTH;
        gen->GBH = uint32_t(HCHEIGHT);
        // The decoder delivers the bitmap through the pointer's address. If it stays null, the
        // symbols of this class remain null.
        gen->DecodeGenericMMR(&collective, reader);
        JBig2Delete(gen);
      }
      reader->Align();
    }
    if (collective) {
      uint32_t x = 0;
      // Symbols are cut from left to right by their widths: 10, 13 and 11 start at x = 0, 10 and
      // 23.
      for (uint32_t i = HCFIRSTSYM; i < decoded; ++i) {
        newSymbols[i] = collective->SubBitmap(int32_t(x), 0, int32_t(widths[i]), HCHEIGHT);
        x += widths[i];
      }
      JBig2Delete(collective);
    }
  }
  // Export flags.
  uint32_t EXINDEX = 0;
  uint8_t CUREXFLAG = 0;
  // The runs alternate as in the arithmetic version, but no counter for zero runs is needed: a B.1
  // code takes at least one bit, so endless zero runs end with the data.
  while (ok && EXINDEX < totalSymbols) {
    int32_t EXRUNLENGTH;
    if (table.Decode(b1, &EXRUNLENGTH) != 0) {
      fail(kTooShort);
      break;
    }
    // A large offset in the upper range of B.1 can wrap to a negative value, hence the sign test
    // before the sum.
    if (EXRUNLENGTH < 0 || uint64_t(EXINDEX) + uint32_t(EXRUNLENGTH) > totalSymbols) {
      fail(nullptr);
      break;
    }
    std::memset(exportFlags + EXINDEX, CUREXFLAG, uint32_t(EXRUNLENGTH));
    EXINDEX += uint32_t(EXRUNLENGTH);
    CUREXFLAG = !CUREXFLAG;
  }
  if (ok) {
    result = BuildDictionary(newSymbols, exportFlags);
    decoded = 0;
  }
  if (newSymbols) DeleteSymbols(newSymbols, decoded);
  module->Release(newSymbols);
  module->Release(widths);
  module->Release(exportFlags);
  JBig2Delete(b1);
  JBig2Delete(b15);
  return result;
}

// Parses the segment header, sets up the decoder and attaches the dictionary to the segment.
// Problems found before the contexts and tables exist return at once; later ones set code and run
// on to the shared release at the end. The return value is a kJBig2 status code.
int32_t HandleSymbolDictionarySegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                      IQV_PauseMonitor* pause) {
  CJBig2_Module* module = decoder->m_pModule;
  CJBig2_StreamReader* reader = decoder->m_pReader;
  CJBig2_SymbolDictProc proc(module);
  uint16_t flags = 0;
  bool ok = reader->ReadShort(&flags);
  // Flags of 0x1402 mean arithmetic coding with SDREFAGG 1, SDTEMPLATE 1 and SDRTEMPLATE 1. Then
  // two SDAT bytes and no SDRAT bytes follow, and with the two counts the header takes 2 + 2 + 8 =
  // 12 bytes.
  proc.SDHUFF = flags & 1;
  proc.SDREFAGG = (flags >> 1) & 1;
  const uint32_t dhSelection = (flags >> 2) & 3;
  const uint32_t dwSelection = (flags >> 4) & 3;
  const uint32_t bmSizeSelection = (flags >> 6) & 1;
  const uint32_t aggInstSelection = (flags >> 7) & 1;
  const bool contextUsed = (flags >> 8) & 1;
  const bool contextRetained = (flags >> 9) & 1;
  proc.SDTEMPLATE = uint8_t((flags >> 10) & 3);
  proc.SDRTEMPLATE = ((flags >> 12) & 3) ? 1 : 0;
  if (ok && !proc.SDHUFF) {
    // Template 0 has four adaptive pixels of two coordinates each; the other templates have one.
    const int32_t count = proc.SDTEMPLATE == 0 ? 8 : 2;
    for (int32_t i = 0; i < count && ok; ++i)
      ok = reader->ReadByte(reinterpret_cast<uint8_t*>(&proc.SDAT[i]));
  }
  if (ok && proc.SDREFAGG && proc.SDRTEMPLATE == 0)
    for (int32_t i = 0; i < 4 && ok; ++i) ok = reader->ReadByte(reinterpret_cast<uint8_t*>(&proc.SDRAT[i]));
  ok = ok && reader->ReadInteger(&proc.SDNUMEXSYMS) && reader->ReadInteger(&proc.SDNUMNEWSYMS);
  if (!ok) {
    module->ReportError("symbol dictionary segment : data header too short.");
    return kJBig2TooShort;
  }
  // The limit bounds the arrays allocated from these counts before any symbol has been read.
  if (proc.SDNUMEXSYMS > 65535 || proc.SDNUMNEWSYMS > 65535) {
    module->ReportError("symbol dictionary segment : too many export/new symbols.");
    return kJBig2Limit;
  }
  // This pass counts the input symbols, and confirms that the referred segments exist, which lets
  // the second pass use them without a null test. The last dictionary found is the one whose
  // contexts may be reused.
  const CJBig2_SymbolDictionary* lastDictionary = nullptr;
  uint64_t inputCount = 0;
  for (int32_t i = 0; i < segment->m_ReferredCount; ++i) {
    CJBig2_SegmentRecord* referred = decoder->FindSegment(segment->m_pReferred[i]);
    if (!referred) {
      module->ReportError("symbol dictionary segment : can't find refered to segments");
      return kJBig2Error;
    }
    if (referred->Type() == 0 && referred->m_ResultKind == kJBig2ResultSymbols && referred->m_pResult) {
      lastDictionary = static_cast<const CJBig2_SymbolDictionary*>(referred->m_pResult);
      inputCount += lastDictionary->m_NumExported;
    }
  }
  if (inputCount > 0xFFFFFFFFu) return kJBig2Limit;
  proc.SDNUMINSYMS = uint32_t(inputCount);
  CJBig2_MQContext* generic = nullptr;
  CJBig2_MQContext* refinement = nullptr;
  // Holds the standard tables made here. Tables supplied by the user belong to their own segments
  // and must not be put in this array, since its entries are deleted at the end.
  CJBig2_CodeTable* owned[4] = {nullptr, nullptr, nullptr, nullptr};
  int32_t code = kJBig2Success;
  // Records the error without leaving the function, so the steps that follow test code before
  // going on.
  auto fail = [&](const char* message, int32_t result) {
    if (message) module->ReportError(message);
    code = result;
  };
  if (proc.SDNUMINSYMS) {
    proc.SDINSYMS = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, proc.SDNUMINSYMS));
    if (!proc.SDINSYMS) fail(nullptr, kJBig2Error);
    uint32_t at = 0;
    // The order of the referred segments fixes the symbol numbering: with dictionaries of 3 and 2
    // symbols, identifier 3 is the first symbol of the second. The filter must match the counting
    // pass, or the array size would be wrong.
    for (int32_t i = 0; i < segment->m_ReferredCount && proc.SDINSYMS; ++i) {
      CJBig2_SegmentRecord* referred = decoder->FindSegment(segment->m_pReferred[i]);
      if (referred->Type() != 0 || referred->m_ResultKind != kJBig2ResultSymbols || !referred->m_pResult)
        continue;
      const auto* dictionary = static_cast<const CJBig2_SymbolDictionary*>(referred->m_pResult);
      for (uint32_t s = 0; s < dictionary->m_NumExported; ++s)
        proc.SDINSYMS[at++] = dictionary->m_ppExported[s];
    }
  }
  // Finds the table at the given position among the referred segments of type 53.
  auto userTable = [&](int32_t index) -> const CJBig2_CodeTable* {
    CJBig2_SegmentRecord* tableSegment = decoder->FindReferredSegment(segment, 53, index);
    return tableSegment && tableSegment->m_ResultKind == kJBig2ResultTable
               ? static_cast<const CJBig2_CodeTable*>(tableSegment->m_pResult)
               : nullptr;
  };
  auto standard = [&](int32_t slot, int32_t number) -> const CJBig2_CodeTable* {
    // Stored before m_bOk is tested, so a table that failed to build is still deleted.
    owned[slot] = JBig2New<CJBig2_CodeTable>(module, number);
    return owned[slot] && owned[slot]->m_bOk ? owned[slot] : nullptr;
  };
  if (code == kJBig2Success && proc.SDHUFF) {
    // User tables are taken in the order height, width, bitmap size, instance count, and the
    // number advances just for fields that ask for one. If height and bitmap size do, they get
    // tables 0 and 1. Reordering these blocks would assign the wrong tables.
    int32_t user = 0;
    if (dhSelection == 2 || dwSelection == 2) {
      fail("symbol dictionary segment : SDHUFFDH=2 or SDHUFFDW=2 is not permitted.", kJBig2Error);
    } else {
      proc.SDHUFFDH = dhSelection == 0   ? standard(0, 4)
                      : dhSelection == 1 ? standard(0, 5)
                                         : userTable(user++);
      if (!proc.SDHUFFDH)
        fail("symbol dictionary segment : SDHUFFDH can't find user supplied table.", kJBig2Error);
    }
    if (code == kJBig2Success) {
      proc.SDHUFFDW = dwSelection == 0   ? standard(1, 2)
                      : dwSelection == 1 ? standard(1, 3)
                                         : userTable(user++);
      if (!proc.SDHUFFDW)
        fail("symbol dictionary segment : SDHUFFDW can't find user supplied table.", kJBig2Error);
    }
    if (code == kJBig2Success) {
      proc.SDHUFFBMSIZE = bmSizeSelection == 0 ? standard(2, 1) : userTable(user++);
      if (!proc.SDHUFFBMSIZE)
        fail("symbol dictionary segment : SDHUFFBMSIZE can't find user supplied table.", kJBig2Error);
    }
    if (code == kJBig2Success && proc.SDREFAGG) {
      if (aggInstSelection == 0)
        proc.SDHUFFAGGINST = bmSizeSelection == 0 ? proc.SDHUFFBMSIZE : standard(3, 1);
      else
        proc.SDHUFFAGGINST = userTable(user++);
      if (!proc.SDHUFFAGGINST)
        fail("symbol dictionary segment : SDHUFFAGGINST can't find user supplied table.", kJBig2Error);
    }
  }
  const uint32_t genericCount = JBig2GenericContextCount(proc.SDTEMPLATE);
  const uint32_t refinementCount = JBig2RefinementContextCount(uint32_t(proc.SDRTEMPLATE));
  if (code == kJBig2Success) {
    // Contexts are copied from the last referred dictionary, not shared, because decoding changes
    // them and another segment may need the retained state again. Without a dictionary that
    // retained any, fresh contexts are used.
    if (contextUsed && lastDictionary && lastDictionary->m_bContextsRetained) {
      if (!proc.SDHUFF) {
        // The earlier dictionary may have used a template with fewer contexts; copying
        // genericCount entries would then read past its array.
        if (genericCount > lastDictionary->m_GenericCount || !lastDictionary->m_pGenericContexts) {
          fail("symbol dictionary segment : context overflow.", kJBig2Error);
        } else if ((generic = JBig2AllocArray<CJBig2_MQContext>(module, genericCount)) != nullptr) {
          std::memcpy(generic, lastDictionary->m_pGenericContexts, sizeof(CJBig2_MQContext) * genericCount);
        }
      }
      if (code == kJBig2Success && proc.SDREFAGG) {
        if (refinementCount > lastDictionary->m_RefinementCount || !lastDictionary->m_pRefinementContexts) {
          fail("symbol dictionary segment : context overflow.", kJBig2Error);
        } else if ((refinement = JBig2AllocArray<CJBig2_MQContext>(module, refinementCount)) != nullptr) {
          std::memcpy(refinement, lastDictionary->m_pRefinementContexts,
                      sizeof(CJBig2_MQContext) * refinementCount);
        }
      }
    } else {
      if (!proc.SDHUFF) generic = JBig2NewContexts(module, genericCount);
      if (proc.SDREFAGG) refinement = JBig2NewContexts(module, refinementCount);
    }
    if (code == kJBig2Success && ((!proc.SDHUFF && !generic) || (proc.SDREFAGG && !refinement)))
      fail(nullptr, kJBig2Error);
  }
  CJBig2_SymbolDictionary* dictionary = nullptr;
  if (code == kJBig2Success) {
    // The kind is set even if decoding then fails, so users of the result must also test m_pResult
    // for null, as the loops above do.
    segment->m_ResultKind = kJBig2ResultSymbols;
    if (proc.SDHUFF) {
      dictionary = proc.DecodeSymbolDictHuffman(reader, generic, refinement, pause);
      reader->Align();
    } else {
      CJBig2_MQDecoder* mq = JBig2New<CJBig2_MQDecoder>(module, reader);
      if (mq) dictionary = proc.DecodeSymbolDictArith(mq, generic, refinement);
      JBig2Delete(mq);
      // The arithmetic decoder works on the shared reader, so the position is moved to a byte
      // boundary and past two more bytes before the next user continues.
      reader->Align();
      reader->Skip(2);
    }
    if (!dictionary) code = kJBig2Error;
  }
  // Done after decoding, so the dictionary keeps the adapted state. It then owns the arrays and
  // frees them in its destructor; otherwise they are released here. An absent array gets a count
  // of 0, which makes a later reuse fail its size test.
  if (dictionary && contextRetained) {
    dictionary->m_bContextsRetained = 1;
    dictionary->m_pGenericContexts = generic;
    dictionary->m_GenericCount = generic ? genericCount : 0;
    dictionary->m_pRefinementContexts = refinement;
    dictionary->m_RefinementCount = refinement ? refinementCount : 0;
  } else {
    module->Release(generic);
    module->Release(refinement);
  }
  segment->m_pResult = dictionary;
  // Releases just the pointer array, since the input symbols still belong to the referred
  // dictionaries.
  module->Release(proc.SDINSYMS);
  for (auto* table : owned) JBig2Delete(table);
  return code;
}
