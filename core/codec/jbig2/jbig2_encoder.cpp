/*
 * Turns a 1-bit image into JBIG2 segments along one of two paths. The generic path codes the whole
 * page as one region. The symbol path lets Leptonica sort connected components into classes,
 * writes class templates as a dictionary block and then a page block whose text region places
 * them. Coding comes first on both paths, since a segment header states the length of its data,
 * and the bytes then go into a block of precomputed size. The symbol path needs its order:
 * AddPage, EncodeGlobalSymbols, EncodePage, which share the encoder context and its running
 * segment number.
 */
#include "core/codec/jbig2/jbig2_encoder.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/codec/jbig2/jbig2_arith_encoder.h"
#include "core/runtime/array.h"
#include "core/runtime/memory_manager.h"

namespace {

// One segment header to write (T.88 7.2).
struct CJbig2_OutSegment {
  uint32_t number;
  uint8_t type;
  // Goes into the low five bits of the count byte. Bit 0 speaks for this segment and bit 1 for the
  // first referred one, so the text region's value 2 keeps the global dictionary.
  uint8_t retainFlags;
  // Two places are enough: the global dictionary and the page's own dictionary.
  uint32_t referred[2];
  int32_t referredCount;
  // 0 marks a segment that belongs to no page, such as the global dictionary and the end of file.
  uint32_t pageAssociation;
  // Counts the bytes after the header, not the header itself.
  uint32_t dataLength;
};

uint32_t SegmentHeaderSize(const CJbig2_OutSegment& s) {
  // The width of a reference follows from this segment's own number, not from the number referred
  // to. Segment 3 with one reference on page 1 has a header of 4+1+1+1+1+4 = 12 bytes; segment 300
  // needs 13.
  const uint32_t referredWidth = s.number <= 256 ? 1 : (s.number <= 65536 ? 2 : 4);
  return 4 + 1 + 1 + referredWidth * uint32_t(s.referredCount) + (s.pageAssociation > 255 ? 4 : 1) + 4;
}

// Bytes written into a block sized in advance; a write past the end is refused and remembered.
class SegmentWriter {
 public:
  // The block stays the caller's: the writer neither allocates nor frees it.
  SegmentWriter(uint8_t* block, uint32_t size) : m_pBlock(block), m_Size(size), m_At(0), m_bOverflow(false) {}
  void Byte(uint32_t v) {
    if (m_At >= m_Size) {
      m_bOverflow = true;
      return;
    }
    m_pBlock[m_At++] = uint8_t(v);
  }
  void Short(uint32_t v) {
    Byte(v >> 8);
    Byte(v);
  }
  void Integer(uint32_t v) {
    Short(v >> 16);
    Short(v & 0xFFFF);
  }
  void Bytes(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) Byte(p[i]);
  }
  // Must take the same width decisions as SegmentHeaderSize, or the block size computed from that
  // function no longer fits and Complete fails.
  void Header(const CJbig2_OutSegment& s) {
    Integer(s.number);
    // Bit 6 announces a four-byte page association; the type itself has six bits.
    Byte((s.type & 0x3F) | (s.pageAssociation > 255 ? 0x40 : 0));
    // The count sits in the top three bits: two references with retain flags 2 give 0x42.
    Byte((uint32_t(s.referredCount) << 5) | (s.retainFlags & 0x1F));
    for (int32_t i = 0; i < s.referredCount; ++i) {
      if (s.number <= 256)
        Byte(s.referred[i]);
      else if (s.number <= 65536)
        Short(s.referred[i]);
      else
        Integer(s.referred[i]);
    }
    if (s.pageAssociation > 255)
      Integer(s.pageAssociation);
    else
      Byte(s.pageAssociation);
    Integer(s.dataLength);
  }
  // Writes 8 + 1 + 4 = 13 bytes, the constant the callers add to their sizes. The flag byte 0x01
  // stands for sequential organisation with a known page count.
  void FileHeader(uint32_t pages) {
    static const uint8_t kId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes(kId, 8);
    Byte(0x01);
    Integer(pages);
  }
  void Encoded(const CJbig2_ArithEncoder& encoder) {
    const uint32_t n = encoder.EncodedSize();
    // The sum is formed in 64 bits so that a large coded size cannot wrap round and pass the test.
    // Coded data goes in whole or not at all.
    if (m_At + uint64_t(n) > m_Size) {
      m_bOverflow = true;
      return;
    }
    encoder.CopyEncoded(m_pBlock + m_At);
    m_At += n;
  }
  // Demands an exact fill. A block left partly unwritten is as wrong as an overrun, because the
  // lengths in the headers would not match the bytes.
  bool Complete() const { return !m_bOverflow && m_At == m_Size; }

 private:
  uint8_t* m_pBlock;
  uint32_t m_Size;
  uint32_t m_At;
  bool m_bOverflow;
};

// Sizes are computed in 64 bits and refused here when they exceed the 32-bit lengths that
// SegmentWriter and the callers use.
uint8_t* AllocBlock(uint64_t size) {
  if (size == 0 || size > 0xFFFFFFFFu) return nullptr;
  return static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
}

// The symbol dictionary data header: no Huffman, no refinement, template 0 with its nominal
// adaptive pixels, then SDNUMEXSYMS and SDNUMNEWSYMS.
void SymbolDictionaryHeader(SegmentWriter* w, uint32_t symbols) {
  // The fields add up to 2 + 8 + 4 + 4 = 18 bytes, the amount callers add to the coded size for
  // the segment's data length.
  w->Short(0);
  // Pairs of x and y offsets, stored as two's complement bytes: -3 becomes 0xFD.
  static const int8_t kAt[8] = {3, -1, -3, -1, 2, -2, -2, -2};
  for (int8_t v : kAt) w->Byte(uint8_t(v));
  // The dictionary refers to no other, so the symbols it exports are exactly the new ones and both
  // counts agree.
  w->Integer(symbols);
  w->Integer(symbols);
}

// The state of one symbol-mode document. It owns the classer and the two per-class arrays, which
// DestroyEncoderContext releases.
struct CJbig2_EncoderContext : CQV_Object {
  JBCLASSER* classer;
  uint32_t xres, yres;
  uint8_t fullHeaders;
  uint8_t pdfPageNumbering;
  // Taken and advanced for each segment as it is made, and not reset between blocks, so that
  // numbers go on from the dictionary into the pages.
  int32_t nextSegment;
  // Stays -1 until EncodeGlobalSymbols has numbered its segment; the text regions refer to this
  // number.
  int32_t symbolDictSegment;
  int32_t globalSymbolCount;
  // Widths and heights are indexed by page, in the order of the AddPage calls.
  CQV_TypedArray<uint32_t> pageWidths;
  CQV_TypedArray<uint32_t> pageHeights;
  uint32_t* symbolIndex;  // one entry per class
  uint32_t* singleUse;    // one entry per class: the page whose only component uses it, or kJbig2NoSymbol
};

// Returns null when the classer cannot be made, so a context that is returned has one.
CJbig2_EncoderContext* CreateEncoderContext(float threshold, float weight, uint32_t xres, uint32_t yres,
                                            bool fullHeaders) {
  auto* context = new CJbig2_EncoderContext;
  if (!context) return nullptr;
  // EncodePage takes a null symbolIndex as the sign that no global dictionary has been built.
  context->symbolIndex = nullptr;
  context->singleUse = nullptr;
  context->globalSymbolCount = 0;
  // This variant of the classer does not keep the image of every component, which is why AddPage
  // holds the components itself while it places them.
  context->classer = jbCorrelationInitWithoutComponents(JB_CONN_COMPS, 9999, 9999, threshold, weight);
  if (!context->classer) {
    delete context;
    return nullptr;
  }
  context->xres = xres;
  context->yres = yres;
  context->fullHeaders = fullHeaders;
  // In the embedded form each page is a stream of its own and calls itself page 1.
  context->pdfPageNumbering = !fullHeaders;
  context->nextSegment = 0;
  context->symbolDictSegment = -1;
  return context;
}

void DestroyEncoderContext(CJbig2_EncoderContext* context) {
  if (!context) return;
  jbClasserDestroy(&context->classer);
  CoreMemFree(context->symbolIndex);
  CoreMemFree(context->singleUse);
  delete context;
}

// Pixels a component shares with its class's template placed at (left, top), both relative to
// the component's top-left corner; -1 when memory runs out.
int32_t SharedPixels(Pix* component, Pix* borderedTemplate, int32_t left, int32_t top) {
  // The scratch image has the size of the component, so template pixels that fall outside the
  // component's box are clipped and do not count.
  Pix* scratch = pixCreate(pixGetWidth(component), pixGetHeight(component), 1);
  if (!scratch) return -1;
  // The template is copied rather than combined; places it does not cover keep the zeros of the
  // new image.
  pixRasterop(scratch, left, top, pixGetWidth(borderedTemplate), pixGetHeight(borderedTemplate), PIX_SRC,
              borderedTemplate, 0, 0);
  pixAnd(scratch, scratch, component);
  l_int32 count = 0;
  const bool ok = pixCountPixels(scratch, &count, nullptr) == 0;
  pixDestroy(&scratch);
  return ok ? count : -1;
}

// Leptonica aligns each template to its component by centroids and then searches a pixel either
// way for the best fit, but it clips that search at the page's edges and so shifts anything within
// a few pixels of them, and on a tie it prefers the shift up and left over none. The corners are
// set again here: the same centroid alignment, a search that sees past the edge as white, and no
// shift unless one fits strictly better, so a shape is always drawn where it was.
bool PlacePageComponents(JBCLASSER* classer, int32_t first, Boxa* boxes, Pixa* components) {
  // Index i counts within this page, while first + i addresses the classer's lists, which run on
  // over the components of all pages. The class number addresses the template lists.
  const int32_t count = boxaGetCount(boxes);
  for (int32_t i = 0; i < count; ++i) {
    l_float32 componentX = 0, componentY = 0, templateX = 0, templateY = 0;
    l_int32 cls = 0, x = 0, y = 0;
    if (ptaGetPt(classer->ptac, first + i, &componentX, &componentY) ||
        numaGetIValue(classer->naclass, first + i, &cls) ||
        ptaGetPt(classer->ptact, cls, &templateX, &templateY) ||
        boxaGetBoxGeometry(boxes, i, &x, &y, nullptr, nullptr))
      return false;
    // Template centroid 12.5 and component centroid 10.75 differ by 1.75, which rounds to 2: the
    // template must start two pixels left of the component for the centroids to meet.
    const int32_t shiftX = int32_t(lroundf(templateX - componentX));
    const int32_t shiftY = int32_t(lroundf(templateY - componentY));
    Pix* component = pixaGetPix(components, i, L_CLONE);
    Pix* pattern = pixaGetPix(classer->pixat, cls, L_CLONE);
    int32_t bestX = 0, bestY = 0, best = -1;
    bool ok = component && pattern;
    // The unshifted place is tried first and only a strictly larger count replaces it, so the
    // order of this table settles ties.
    static const int8_t kTries[9][2] = {{0, 0},   {-1, 0}, {1, 0},  {0, -1}, {0, 1},
                                        {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int32_t t = 0; ok && t < 9; ++t) {
      // The stored template has a border on each side, so its own corner lies that much further up
      // and left than the shape inside it.
      const int32_t shared = SharedPixels(component, pattern, kTries[t][0] - shiftX - kJbig2TemplateBorder,
                                          kTries[t][1] - shiftY - kJbig2TemplateBorder);
      // A negative count means that memory ran out; it ends the search and fails the page.
      ok = shared >= 0;
      if (shared > best) {
        best = shared;
        bestX = kTries[t][0];
        bestY = kTries[t][1];
      }
    }
    // Both images were fetched as clones, so these references must be given up before the early
    // return.
    pixDestroy(&component);
    pixDestroy(&pattern);
    // With a shift of 2 and the best try at -1, a component at x = 50 gets its template at 47. The
    // corner must be set before EncodeGlobalSymbols calls jbGetLLCorners, which derives the
    // lower-left corners from it.
    if (!ok ||
        ptaSetPt(classer->ptaul, first + i, l_float32(x - shiftX + bestX), l_float32(y - shiftY + bestY)))
      return false;
  }
  return true;
}

// Adds one page's components to the classes and notes its size. The page index EncodePage expects
// is the order of these calls.
bool AddPage(CJbig2_EncoderContext* context, Pix* image) {
  JBCLASSER* classer = context->classer;
  Boxa* boxes = nullptr;
  Pixa* components = nullptr;
  // Read before jbAddPageComponents, which moves baseindex on past this page's components.
  const int32_t first = classer->baseindex;
  classer->w = std::max(classer->w, l_int32(pixGetWidth(image)));
  classer->h = std::max(classer->h, l_int32(pixGetHeight(image)));
  bool ok = jbGetComponents(image, classer->components, classer->maxwidth, classer->maxheight, &boxes,
                            &components) == 0 &&
            jbAddPageComponents(classer, image, boxes, components) == 0;
  // A page without components still has its size recorded below, and so can be encoded as a blank
  // page.
  if (ok && boxes && components) ok = PlacePageComponents(classer, first, boxes, components);
  boxaDestroy(&boxes);
  pixaDestroy(&components);
  return ok && context->pageWidths.Add(uint32_t(pixGetWidth(image))) &&
         context->pageHeights.Add(uint32_t(pixGetHeight(image)));
}

// Page index 2 gives 3 in a complete file and 1 in the embedded form.
uint32_t PageAssociation(const CJbig2_EncoderContext* context, int32_t page) {
  return context->pdfPageNumbering ? 1 : uint32_t(page + 1);
}

// Decides which classes are shared by the document and which belong to a single page, then codes
// the shared ones. The block returned is the caller's; null means failure, with *length 0.
uint8_t* EncodeGlobalSymbols(CJbig2_EncoderContext* context, uint32_t* length) {
  *length = 0;
  JBCLASSER* classer = context->classer;
  const int32_t classes = classer->nclass;
  const int32_t components = numaGetCount(classer->naclass);
  CQV_TypedArray<uint32_t> uses;
  if (classes && !uses.SetSize(classes)) return nullptr;
  for (int32_t i = 0; i < components; ++i) {
    l_int32 cls = 0;
    numaGetIValue(classer->naclass, i, &cls);
    if (cls >= 0 && cls < classes) ++uses[cls];
  }
  // A class that no component uses contradicts the classer's own lists, so nothing is built from
  // them.
  for (int32_t c = 0; c < classes; ++c)
    if (uses[c] == 0) return nullptr;
  // A blank document has no classes, but it still gets non-null arrays, because EncodePage refuses
  // a null symbolIndex.
  const size_t indexBytes = sizeof(uint32_t) * size_t(classes ? classes : 1);
  context->symbolIndex = static_cast<uint32_t*>(CoreMemAlloc(indexBytes, kCoreMemQuietFailure));
  context->singleUse = static_cast<uint32_t*>(CoreMemAlloc(indexBytes, kCoreMemQuietFailure));
  if (!context->symbolIndex || !context->singleUse) return nullptr;
  CQV_TypedArray<uint32_t> globals;
  const bool onePage = classer->npages == 1;
  for (int32_t c = 0; c < classes; ++c) {
    context->symbolIndex[c] = kJbig2NoSymbol;
    context->singleUse[c] = kJbig2NoSymbol;
    // With one page every class goes into the global dictionary. With several, a class seen once,
    // say on page 2, is left to that page's own dictionary, so other pages need not carry it.
    if (uses[c] >= 2 || onePage) {
      if (!globals.Add(uint32_t(c))) return nullptr;
    }
  }
  if (!onePage) {
    for (int32_t i = 0; i < components; ++i) {
      l_int32 cls = 0, page = 0;
      numaGetIValue(classer->naclass, i, &cls);
      numaGetIValue(classer->napage, i, &page);
      if (uses[cls] == 1) context->singleUse[cls] = uint32_t(page);
    }
  }
  context->globalSymbolCount = globals.GetSize();
  // Fills ptall, the lower-left corners that EncodePage hands to the text region coder.
  if (jbGetLLCorners(classer) != 0) return nullptr;
  CJbig2_ArithEncoder* encoder = new CJbig2_ArithEncoder;
  bool ok = encoder && encoder->InitEncoder() &&
            EncodeSymbolDictionary(encoder, classer->pixat, globals, context->symbolIndex, true);
  uint8_t* block = nullptr;
  if (ok) {
    // Type 0 is a symbol dictionary, and its retain flag 1 keeps it available to later segments.
    // Page association 0 makes it global.
    CJbig2_OutSegment dict{uint32_t(context->nextSegment), 0, 1, {0, 0}, 0, 0, encoder->EncodedSize() + 18};
    context->symbolDictSegment = context->nextSegment++;
    const uint64_t total =
        (context->fullHeaders ? 13 : 0) + uint64_t(SegmentHeaderSize(dict)) + dict.dataLength;
    block = AllocBlock(total);
    if (block) {
      SegmentWriter w(block, uint32_t(total));
      if (context->fullHeaders) w.FileHeader(uint32_t(classer->npages));
      w.Header(dict);
      SymbolDictionaryHeader(&w, uint32_t(context->globalSymbolCount));
      w.Encoded(*encoder);
      if (w.Complete()) {
        *length = uint32_t(total);
      } else {
        CoreMemFree(block);
        block = nullptr;
      }
    }
  }
  delete encoder;
  return block;
}

// Builds page information, an optional page dictionary and the text region. Each call takes new
// segment numbers, so pages should be encoded in ascending order if the numbers are to rise
// through the file.
uint8_t* EncodePage(CJbig2_EncoderContext* context, int32_t page, uint32_t xres, uint32_t yres,
                    uint32_t* length) {
  *length = 0;
  JBCLASSER* classer = context->classer;
  if (page < 0 || page >= context->pageWidths.GetSize() || !context->symbolIndex) return nullptr;
  // All ones asks for the resolution stored in the context.
  if (xres == 0xFFFFFFFFu) xres = context->xres;
  if (yres == 0xFFFFFFFFu) yres = context->yres;
  const int32_t classes = classer->nclass;
  const uint32_t association = PageAssociation(context, page);
  CQV_TypedArray<uint32_t> components, pageSymbols;
  const int32_t total = numaGetCount(classer->naclass);
  for (int32_t i = 0; i < total; ++i) {
    l_int32 p = 0;
    numaGetIValue(classer->napage, i, &p);
    if (p == page && !components.Add(uint32_t(i))) return nullptr;
  }
  for (int32_t c = 0; c < classes; ++c)
    if (context->singleUse[c] == uint32_t(page) && !pageSymbols.Add(uint32_t(c))) return nullptr;

  // The 19 data bytes are four integers, one flag byte and two bytes of striping.
  CJbig2_OutSegment info{uint32_t(context->nextSegment++), 48, 0, {0, 0}, 0, association, 19};
  CJbig2_ArithEncoder* dictEncoder = nullptr;
  uint32_t* pageIndex = nullptr;
  CJbig2_OutSegment pageDict{};
  bool ok = true;
  if (pageSymbols.GetSize()) {
    pageIndex =
        static_cast<uint32_t*>(CoreMemAlloc(sizeof(uint32_t) * size_t(classes), kCoreMemQuietFailure));
    dictEncoder = new CJbig2_ArithEncoder;
    ok = pageIndex && dictEncoder && dictEncoder->InitEncoder();
    if (ok) {
      // The memory arrives uninitialised, so every class is first marked as absent from the page
      // dictionary.
      for (int32_t c = 0; c < classes; ++c) pageIndex[c] = kJbig2NoSymbol;
      ok = EncodeSymbolDictionary(dictEncoder, classer->pixat, pageSymbols, pageIndex, true);
    }
    // The segment number is taken even when coding failed. The length is then 0 and no block is
    // written.
    pageDict = {uint32_t(context->nextSegment++),
                0,
                0,
                {0, 0},
                0,
                association,
                ok && dictEncoder ? dictEncoder->EncodedSize() + 18 : 0};
  }
  CJbig2_ArithEncoder* textEncoder = new CJbig2_ArithEncoder;
  // A decoder numbers the symbols of the referred dictionaries in one run, global ones first. With
  // 5 global and 3 page symbols the page's first has number 5, and the code length must come from
  // the total of 8.
  const uint32_t symbols = uint32_t(context->globalSymbolCount) + uint32_t(pageSymbols.GetSize());
  ok = ok && textEncoder && textEncoder->InitEncoder() &&
       EncodeTextRegion(textEncoder, context->symbolIndex, uint32_t(context->globalSymbolCount), pageIndex,
                        components, classer->ptall, classer->pixat, classer->naclass, 1,
                        SymbolCodeLength(symbols), true);
  uint8_t* block = nullptr;
  if (ok) {
    // Type 6 is an immediate text region. Its fixed data is a 17-byte region header, 2 flag bytes
    // and a 4-byte instance count, together 23.
    CJbig2_OutSegment text{
        uint32_t(context->nextSegment++), 6, 2, {uint32_t(context->symbolDictSegment), 0}, 1, association,
        textEncoder->EncodedSize() + 23};
    if (pageSymbols.GetSize()) {
      // The page dictionary must come second, in the same order as the symbol numbers.
      text.referred[1] = pageDict.number;
      text.referredCount = 2;
    }
    const bool lastPage = page == context->pageWidths.GetSize() - 1;
    CJbig2_OutSegment endOfPage{0, 49, 0, {0, 0}, 0, association, 0};
    CJbig2_OutSegment endOfFile{0, 51, 0, {0, 0}, 0, 0, 0};
    // The closing segments exist only in a complete file and take their numbers in the order in
    // which they are written.
    if (context->fullHeaders) {
      endOfPage.number = uint32_t(context->nextSegment++);
      if (lastPage) endOfFile.number = uint32_t(context->nextSegment++);
    }
    // This sum must follow the writes below case for case, since Complete accepts no difference.
    uint64_t size = SegmentHeaderSize(info) + uint64_t(info.dataLength);
    if (pageSymbols.GetSize()) size += SegmentHeaderSize(pageDict) + uint64_t(pageDict.dataLength);
    size += SegmentHeaderSize(text) + uint64_t(text.dataLength);
    if (context->fullHeaders) {
      size += SegmentHeaderSize(endOfPage);
      if (lastPage) size += SegmentHeaderSize(endOfFile);
    }
    block = AllocBlock(size);
    if (block) {
      SegmentWriter w(block, uint32_t(size));
      w.Header(info);
      w.Integer(context->pageWidths[page]);
      w.Integer(context->pageHeights[page]);
      w.Integer(xres);
      w.Integer(yres);
      // Page flags 0 leave the default pixel white and do not claim a lossless page, because
      // templates replace the actual shapes.
      w.Byte(0);
      w.Short(0);
      if (pageSymbols.GetSize()) {
        w.Header(pageDict);
        SymbolDictionaryHeader(&w, uint32_t(pageSymbols.GetSize()));
        w.Encoded(*dictEncoder);
      }
      w.Header(text);
      w.Integer(context->pageWidths[page]);
      w.Integer(context->pageHeights[page]);
      w.Integer(0);
      w.Integer(0);
      w.Byte(0);
      // Flags 0 mean arithmetic coding, no refinement, strips of one row and the bottom-left
      // reference corner, which agrees with the ptall corners given to EncodeTextRegion.
      w.Short(0);
      w.Integer(uint32_t(components.GetSize()));
      w.Encoded(*textEncoder);
      if (context->fullHeaders) {
        w.Header(endOfPage);
        if (lastPage) w.Header(endOfFile);
      }
      if (w.Complete()) {
        *length = uint32_t(size);
      } else {
        CoreMemFree(block);
        block = nullptr;
      }
    }
  }
  // Success and failure both come through here, so the coders and the page index are released
  // once.
  delete textEncoder;
  delete dictEncoder;
  CoreMemFree(pageIndex);
  return block;
}

// Fixed segment numbers 0 to 3 suffice, as the result is one page that refers to nothing. The
// image is changed, so callers must pass a copy of their own.
uint8_t* EncodeGenericPage(Pix* image, bool fullHeaders, uint32_t xres, uint32_t yres, bool typicalPrediction,
                           uint32_t* length) {
  *length = 0;
  pixSetPadBits(image, 0);
  const uint32_t width = uint32_t(pixGetWidth(image)), height = uint32_t(pixGetHeight(image));
  // A resolution of 0 falls back on the one stored in the image.
  if (xres == 0) xres = uint32_t(pixGetXRes(image));
  if (yres == 0) yres = uint32_t(pixGetYRes(image));
  CJbig2_ArithEncoder* encoder = new CJbig2_ArithEncoder;
  if (!encoder) return nullptr;
  uint8_t* block = nullptr;
  if (encoder->InitEncoder()) {
    EncodeGenericRegion(encoder, pixGetData(image), pixGetWpl(image), int32_t(width), int32_t(height),
                        typicalPrediction);
    // The coder is flushed before EncodedSize is read, so that its last bytes are counted.
    encoder->FlushEncoder();
  }
  if (encoder->Ok()) {
    CJbig2_OutSegment info{0, 48, 0, {0, 0}, 0, 1, 19};
    // Type 38 is an immediate generic region; 26 is 17 bytes of region header, 1 flag byte and 8
    // bytes of adaptive pixels.
    CJbig2_OutSegment region{1, 38, 0, {0, 0}, 0, 1, encoder->EncodedSize() + 26};
    CJbig2_OutSegment endOfPage{2, 49, 0, {0, 0}, 0, 1, 0};
    CJbig2_OutSegment endOfFile{3, 51, 0, {0, 0}, 0, 0, 0};
    uint64_t size =
        SegmentHeaderSize(info) + uint64_t(info.dataLength) + SegmentHeaderSize(region) + region.dataLength;
    if (fullHeaders) size += 13 + SegmentHeaderSize(endOfPage) + SegmentHeaderSize(endOfFile);
    block = AllocBlock(size);
    if (block) {
      SegmentWriter w(block, uint32_t(size));
      if (fullHeaders) w.FileHeader(1);
      w.Header(info);
      w.Integer(width);
      w.Integer(height);
      w.Integer(xres);
      w.Integer(yres);
      // Bit 0 declares the page eventually lossless, which holds because every pixel is coded.
      w.Byte(0x01);
      w.Short(0);
      w.Header(region);
      w.Integer(width);
      w.Integer(height);
      w.Integer(0);
      w.Integer(0);
      w.Byte(0);
      // Bit 3 switches typical prediction on and must agree with the argument given to
      // EncodeGenericRegion, or a decoder would read the row decisions as pixels.
      w.Byte(typicalPrediction ? 0x08 : 0x00);
      static const int8_t kAt[8] = {3, -1, -3, -1, 2, -2, -2, -2};
      for (int8_t v : kAt) w.Byte(uint8_t(v));
      w.Encoded(*encoder);
      if (fullHeaders) {
        w.Header(endOfPage);
        w.Header(endOfFile);
      }
      if (w.Complete()) {
        *length = uint32_t(size);
      } else {
        CoreMemFree(block);
        block = nullptr;
      }
    }
  }
  delete encoder;
  return block;
}

}  // namespace

ICodec_Jbig2Encoder* CreateJbig2Encoder(void*) {
  return new CJbig2_Encoder;
}

// Returns 1 on success and 0 on failure. Generic mode leaves *globals null; symbol mode succeeds
// only when both blocks were made.
int32_t CJbig2_Encoder::Encode(const uint8_t* image, int32_t width, int32_t height, int32_t pitch,
                               uint32_t xres, uint32_t yres, int32_t embedded, int32_t generic,
                               uint8_t** data, uint32_t* dataSize, uint8_t** globals, uint32_t* globalsSize,
                               const uint32_t* resolution) {
  *data = nullptr;
  *dataSize = 0;
  *globals = nullptr;
  *globalsSize = 0;
  // A row must hold all its pixels: a width of 10 needs a pitch of at least 2.
  if (!image || width <= 0 || height <= 0 || pitch < (width + 7) / 8) return 0;
  if (resolution) {
    xres = resolution[0];
    yres = resolution[1];
  }
  // The rows are always copied: Leptonica's word order needs a byte swap, which must never
  // reach the caller's buffer.
  Pix* pix = pixCreate(width, height, 1);
  if (!pix) return 0;
  const int32_t wordsPerLine = pixGetWpl(pix);
  uint8_t* rows = reinterpret_cast<uint8_t*>(pixGetData(pix));
  const size_t rowBytes = size_t(wordsPerLine) * 4;
  // Leptonica pads rows to 32 bits. Width 10 makes 4-byte rows: a pitch of 2 copies 2 bytes and
  // clears 2, and a pitch of 8 copies just 4.
  const size_t copy = size_t(pitch) < rowBytes ? size_t(pitch) : rowBytes;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = rows + size_t(y) * rowBytes;
    std::memcpy(out, image + size_t(y) * size_t(pitch), copy);
    if (copy < rowBytes) std::memset(out + copy, 0, rowBytes - copy);
  }
  // Leptonica keeps the first pixel in the top bit of a native 32-bit word, so bytes are swapped
  // on little-endian machines.
  pixEndianByteSwap(pix);
  pixSetResolution(pix, int32_t(xres), int32_t(yres));
  const bool fullHeaders = !embedded;
  int32_t result = 0;
  if (generic) {
    *data = EncodeGenericPage(pix, fullHeaders, xres, yres, true, dataSize);
    result = *data ? 1 : 0;
  } else {
    // The caller's rows may have bits set past the width; they are cleared before components are
    // looked for.
    pixSetPadBits(pix, 0);
    CJbig2_EncoderContext* context = CreateEncoderContext(0.85f, 0.9f, xres, yres, fullHeaders);
    if (context && AddPage(context, pix)) {
      *globals = EncodeGlobalSymbols(context, globalsSize);
      *data = EncodePage(context, 0, context->xres, context->yres, dataSize);
      result = *globals && *data ? 1 : 0;
    }
    DestroyEncoderContext(context);
  }
  pixDestroy(&pix);
  return result;
}
