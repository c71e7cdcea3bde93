/*
 * Turns a PDF image stream into a bitmap source, with its mask as a second source of the same
 * class. Load reads size and colour, picks a codec by the remaining filter and prepares output
 * depth, buffers and palette. JPEG 2000 and JBIG2 are decoded whole into a cached bitmap, possibly
 * in several steps; the other formats deliver rows from a decoder or from the loaded data. When
 * loading reports more work, ContinueLoad has to be called until it reports done or failed. The
 * decoder is made before the output format, since JPEG and JPEG 2000 data can replace the
 * dictionary's size and component count.
 */
#include "core/pdf/image/dib_source.h"

#include "core/codec/codec_module_set.h"
#include "core/pdf/colour/color_space.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/document/stream_reader.h"
#include "core/runtime/memory_manager.h"

namespace {

// Abbreviated filter names (inline images use them) read as the full ones.
CQV_ByteString FullFilterName(const CQV_ByteString& name) {
  if (name == "Fl") return "FlateDecode";
  if (name == "AHx") return "ASCIIHexDecode";
  if (name == "RL") return "RunLengthDecode";
  if (name == "DCT") return "DCTDecode";
  if (name == "CCF") return "CCITTFaxDecode";
  return name;
}

// The last name of a Filter entry (a name or an array of names); empty when there is none.
CQV_ByteString LastFilterName(const RIRE_Dictionary* dict) {
  RIRE_Object* filter = dict ? dict->GetResolvedItem("Filter") : nullptr;
  if (!filter) return CQV_ByteString();
  if (filter->GetType() == kPDFObjName) return filter->GetString();
  if (filter->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(filter);
    // Filters are listed in decoding order, so the last one is the image codec: [/ASCII85Decode
    // /DCTDecode] gives DCTDecode.
    if (array->GetCount() > 0) return array->GetString(array->GetCount() - 1);
  }
  return CQV_ByteString();
}

// Null when the codec set or this module is absent; the decoding methods take that as a failed
// load.
ICodec_JpxModule* JpxModule() {
  CCodec_ModuleSet* modules = GetStreamCodecModules();
  return modules ? modules->m_pJpxModule : nullptr;
}

ICodec_Jbig2Module* Jbig2Module() {
  CCodec_ModuleSet* modules = GetStreamCodecModules();
  return modules ? modules->m_pJbig2Module : nullptr;
}

// A pause monitor may be null: nothing then asks to stop.
constexpr int32_t kMaxImmediateSteps = 1 << 16;

}  // namespace

// Leaves an empty object that one of the load methods must fill. The matte value 0xFFFFFFFF stands
// for no matte; a real one has a zero top byte.
RIRE_DIBSource::RIRE_DIBSource()
    : m_ScaledWidth(0),
      m_ScaledHeight(0),
      m_bJpegScale(0),
      m_bJpxScale(0),
      m_bSingleComponent(0),
      m_MatteColor(0xFFFFFFFF),
      m_pMask(nullptr),
      m_pJbig2Context(nullptr),
      m_pJpxContext(nullptr),
      m_SavedBpc(0),
      m_pGlobalsLoader(nullptr),
      m_bSimpleConversion(0),
      m_DecodeMode(kImageDecodeNone),
      m_pMaskStream(nullptr),
      m_bLoadMask(0),
      m_pDocument(nullptr),
      m_pStream(nullptr),
      m_pDict(nullptr),
      m_pLoader(nullptr),
      m_pFileReader(nullptr),
      m_pColorSpace(nullptr),
      m_pColorSpaceKey(nullptr),
      m_Family(0),
      m_bpc(0),
      m_nComponents(0),
      m_GroupFamily(0),
      m_bGroupMask(0),
      m_bDefaultDecode(1),
      m_bImageMask(0),
      m_bColorKey(0),
      m_pComponents(nullptr),
      m_bDecodeArrayNeeded(0),
      m_pLineBuf(nullptr),
      m_pMaskedLine(nullptr),
      m_LinePitch(0),
      m_pCachedBitmap(nullptr),
      m_pDecoder(nullptr),
      m_ScaleFactor(1),
      m_bSimpleConversionOn(0),
      m_bMaskTried(0),
      m_bMaskPending(0),
      m_pImageParams(nullptr) {}

RIRE_DIBSource::~RIRE_DIBSource() {
  // Comes first because it needs the colour space, which ReleaseColorSpaceRef clears further down.
  EndSimpleConversion();
  if (m_pFileReader) m_pFileReader->Release();
  delete m_pLoader;
  CoreMemFree(m_pLineBuf);
  CoreMemFree(m_pMaskedLine);
  DestroyCachedBitmap();
  delete m_pDecoder;
  CoreMemFree(m_pComponents);
  ReleaseColorSpaceRef();
  // Codec contexts belong to their modules and cannot simply be deleted. A JPEG 2000 context is
  // still here if decoding stopped midway; a JBIG2 context stays after success too. The globals go
  // after the context that was given their data.
  if (m_pJbig2Context)
    if (ICodec_Jbig2Module* jbig2 = Jbig2Module()) jbig2->DestroyContext(m_pJbig2Context);
  if (m_pJpxContext)
    if (ICodec_JpxModule* jpx = JpxModule()) jpx->DestroyDecoder(m_pJpxContext);
  delete m_pGlobalsLoader;
  // Null if TakeMask handed the mask over.
  delete m_pMask;
}

void RIRE_DIBSource::ReleaseColorSpaceRef() {
  // A key is recorded only for a space acquired from the page caches. Stock colour spaces are set
  // without a key and so are not released there.
  if (m_pColorSpace && m_pColorSpaceKey && m_pDocument) {
    if (RIRE_PageCaches* caches = m_pDocument->GetPageCaches()) caches->ReleaseColorSpace(m_pColorSpaceKey);
  }
  m_pColorSpace = nullptr;
  m_pColorSpaceKey = nullptr;
}

void RIRE_DIBSource::DestroyCachedBitmap() {
  delete m_pCachedBitmap;
  // Cleared because later steps test this pointer to learn whether a decoded image exists.
  m_pCachedBitmap = nullptr;
}

// The colour space comes from a shared cache, so the mode must not stay on for its other users.
// The flag makes a second call do nothing.
void RIRE_DIBSource::EndSimpleConversion() {
  if (m_bSimpleConversionOn && m_pColorSpace) m_pColorSpace->EnableSimpleConversion(false);
  m_bSimpleConversionOn = 0;
}

// Can return kImageLoadMore, in which case the caller goes on with ContinueLoad.
int32_t RIRE_DIBSource::LoadFromStream(RIRE_Document* document, const RIRE_Stream* stream, int32_t loadMask,
                                       RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources,
                                       int32_t simpleConversion, int32_t groupFamily, int32_t groupMask) {
  return Load(document, stream, loadMask, formResources, pageResources, simpleConversion, groupFamily,
              groupMask, false);
}

// Loads the image to the end within the call, despite its name. The mask is not loaded as part of
// the image but returned as a separate source that the caller owns; it may be null on success. The
// matte colour is written only if a mask was asked for.
bool RIRE_DIBSource::StartLoadFromStream(RIRE_Document* document, const RIRE_Stream* stream,
                                         RIRE_DIBSource** mask, uint32_t* matteColor,
                                         RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources,
                                         int32_t simpleConversion, int32_t groupFamily, int32_t groupMask) {
  // Set before anything can fail, so the caller finds null on the failure path as well.
  if (mask) *mask = nullptr;
  if (Load(document, stream, 0, formResources, pageResources, simpleConversion, groupFamily, groupMask,
           true) != kImageLoadDone)
    return false;
  if (mask) {
    uint32_t matte = 0xFFFFFFFF;
    *mask = LoadImageMaskSource(&matte);
    if (matteColor) *matteColor = matte;
  }
  return true;
}

// The common path of both entry points. With atOnce set, stepwise codecs are run to their end here
// and kImageLoadMore is not returned for the image itself.
int32_t RIRE_DIBSource::Load(RIRE_Document* document, const RIRE_Stream* stream, int32_t loadMask,
                             RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources,
                             int32_t simpleConversion, int32_t groupFamily, int32_t groupMask, bool atOnce) {
  m_pDocument = document;
  m_pStream = stream;
  m_bLoadMask = loadMask;
  m_bSimpleConversion = simpleConversion;
  m_GroupFamily = groupFamily;
  m_bGroupMask = groupMask;
  if (!stream || !stream->GetDict()) return kImageLoadFailed;
  m_pDict = stream->GetDict();
  m_Width = m_pDict->GetInteger("Width");
  m_Height = m_pDict->GetInteger("Height");
  // The sides are positive and bounded from here on, which the unsigned casts below rely on.
  if (m_Width < 1 || m_Width > kMaxImageSide || m_Height < 1 || m_Height > kMaxImageSide)
    return kImageLoadFailed;

  // Inline images take their colour-space names from the form's resources.
  if (!LoadColorInfo(stream->GetObjNum() == 0 ? formResources : nullptr, pageResources))
    return kImageLoadFailed;

  // Computed in 64 bits, since the bit depth comes unchecked from the dictionary. Products that do
  // not fit 32 bits are refused before the next multiplication.
  const uint64_t componentBits = uint64_t(uint32_t(m_bpc)) * uint32_t(m_nComponents);
  if (componentBits > 0xFFFFFFFFu) return kImageLoadFailed;
  const uint64_t rowBits = componentBits * uint32_t(m_Width);
  if (rowBits > 0xFFFFFFFFu) return kImageLoadFailed;
  // Rows are packed to whole bytes: 10 pixels of 1 bit take 10 bits, so 2 bytes.
  const uint64_t rowSize = (rowBits + 7) / 8;
  if (atOnce && rowSize * uint32_t(m_Height) > 0x7FFFFFFF) return kImageLoadFailed;

  const CQV_ByteString lastFilter = LastFilterName(m_pDict);
  // Applies when Filter is a single name. A filter array, even with one entry, goes through the
  // loader, as does any load at once.
  if (!atOnce && m_pDict->GetResolvedItem("Filter") &&
      m_pDict->GetResolvedItem("Filter")->GetType() == kPDFObjName &&
      (lastFilter == "RunLengthDecode" || lastFilter == "RL") && stream->GetFile()) {
    // A file-held RunLength image is decoded straight from the file, not loaded whole.
    m_pFileReader = new RIRE_FilebasedStreamFilter(stream);
    if (!m_pFileReader) return kImageLoadFailed;
  } else {
    m_pLoader = new RIRE_StreamLoader;
    if (!m_pLoader) return kImageLoadFailed;
    // The expected decoded size, passed to the loader; one beyond 32 bits is passed as 0.
    const uint64_t estimate = rowSize * uint32_t(m_Height);
    m_pLoader->Load(stream, 0, estimate > 0xFFFFFFFFu ? 0 : uint32_t(estimate), 1);
    if (!m_pLoader->GetData() || !m_pLoader->GetSize()) return kImageLoadFailed;
    // The codec the loader left for this class to run. An empty name means that the loaded data
    // already are the pixel rows.
    m_ImageEncoding = FullFilterName(m_pLoader->GetImageDecoder());
    m_pImageParams = m_pLoader->GetImageParams();
    // These codecs fix the sample format themselves, so it replaces the dictionary's entries:
    // JBIG2 yields 1 bit, JPEG yields 8.
    if (m_ImageEncoding == "JBIG2Decode") {
      m_bpc = 1;
      m_nComponents = 1;
    } else if (m_ImageEncoding == "DCTDecode") {
      m_bpc = 8;
    } else if (m_ImageEncoding == "CCITTFaxDecode") {
      if (atOnce) {
        m_bpc = 1;
        m_nComponents = 1;
      } else {
        const int32_t columns = m_pImageParams ? m_pImageParams->GetInteger("Columns", 1728) : 1728;
        // The depth is kept only if a row has exactly Columns bits. Width 1728 with 8 bits gives
        // 13824 against 1728, so the depth becomes 1.
        if (int64_t(m_Width) * m_bpc != columns) m_bpc = 1;
      }
    }
  }

  // Tested after the codec overrides, so a JPEG without BitsPerComponent passes with 8. JPEG 2000
  // is exempt because StartJpx sets the depth to 8.
  if (m_ImageEncoding != "JPXDecode" && !m_bImageMask && m_bpc != 1 && m_bpc != 2 && m_bpc != 4 &&
      m_bpc != 8 && m_bpc != 16)
    return kImageLoadFailed;
  // Needs the final bit depth, which sets the decode step of the components.
  if (m_bDecodeArrayNeeded && !BuildComponents()) return kImageLoadFailed;

  int32_t result = CreateDecoder();
  if (result == kImageLoadFailed) return kImageLoadFailed;
  if (result == kImageLoadMore && atOnce) {
    // With a null monitor nothing asks for a pause, yet the loop is capped so that a codec that
    // keeps reporting more work cannot hang the load. Reaching the cap counts as failure.
    int32_t steps = 0;
    do {
      result = m_pJpxContext ? ContinueJpx(nullptr) : ContinueJbig2(nullptr);
    } while (result == kImageLoadMore && ++steps < kMaxImmediateSteps);
    if (result != kImageLoadDone) return kImageLoadFailed;
    if (m_DecodeMode == kImageDecodeWhole && m_pCachedBitmap == nullptr) return kImageLoadFailed;
  }
  // Also runs while decoding is unfinished: size, depth and component count are already settled by
  // then.
  if (!SetupOutputFormat()) return kImageLoadFailed;
  if (result == kImageLoadMore) return kImageLoadMore;  // ContinueLoad finishes decoding and the mask

  // A mask that fails leaves the image usable; only an unfinished mask changes the result.
  if (m_bLoadMask && LoadImageMask() == kImageLoadMore) return kImageLoadMore;
  EndSimpleConversion();
  return kImageLoadDone;
}

// Settles colour space, component count and depth by one of three ways: a ColorSpace entry, a JPEG
// 2000 stream that describes itself, or a 1-bit stencil mask. False means that none applies or the
// space cannot be had.
bool RIRE_DIBSource::LoadColorInfo(RIRE_Dictionary* formResources, RIRE_Dictionary* pageResources) {
  m_bImageMask = m_pDict->GetBoolean("ImageMask", 0) ? 1 : 0;
  if (!m_bImageMask) {
    RIRE_Object* space = m_pDict->GetResolvedItem("ColorSpace");
    if (space) {
      RIRE_PageCaches* caches = m_pDocument ? m_pDocument->GetPageCaches() : nullptr;
      if (!caches) return false;
      m_pColorSpace = caches->AcquireColorSpace(space, formResources);
      // The page's resources are the second choice, tried when the first lookup finds nothing.
      if (!m_pColorSpace && pageResources) m_pColorSpace = caches->AcquireColorSpace(space, pageResources);
      if (!m_pColorSpace) return false;
      // The object used for the lookup is also the key under which the space is given back.
      m_pColorSpaceKey = space;
      m_Family = uint32_t(m_pColorSpace->GetFamily());
      m_nComponents = m_pColorSpace->CountComponents();
      m_bpc = m_pDict->GetInteger("BitsPerComponent");
      // A device name can resolve to an ICC-based space. The samples still have the layout of the
      // named space, so DeviceCMYK means 4 components here.
      if (m_Family == uint32_t(kColorSpaceICCBased) && space->GetType() == kPDFObjName) {
        const CQV_ByteString name = space->GetString();
        if (name == "DeviceGray") m_nComponents = 1;
        if (name == "DeviceRGB") m_nComponents = 3;
        if (name == "DeviceCMYK") m_nComponents = 4;
      }
      m_bDecodeArrayNeeded = 1;
      return true;
    }
    if (FullFilterName(LastFilterName(m_pDict)) == "JPXDecode") {
      // The codestream says the colour; nothing more to read here.
      m_bpc = m_pDict->GetInteger("BitsPerComponent");
      return true;
    }
    // An image without a colour space is accepted as a stencil mask if it has 1 bit per component
    // and no Mask entry of its own.
    if (m_pDict->HasKey("Mask") || m_pDict->GetInteger("BitsPerComponent", 0) != 1) return false;
    m_bImageMask = 1;
  }
  m_bpc = 1;
  m_nComponents = 1;
  RIRE_Array* decode = m_pDict->GetArray("Decode");
  // For a mask, Decode [1 0] reverses the meaning of the bits and clears the default flag; [0 1]
  // or no array keeps it.
  m_bDefaultDecode = decode && decode->GetCount() > 0 && decode->GetInteger(0) != 0 ? 0 : 1;
  return true;
}

// Prepares the linear map from a raw sample to a colour value, m_DecodeMin + m_DecodeStep *
// sample. For 8 bits, Decode [1 0] gives minimum 1 and step -1/255, so sample 255 becomes 0. It
// also stores the colour-key ranges.
bool RIRE_DIBSource::BuildComponents() {
  if (m_nComponents <= 0 || !m_pColorSpace) return false;
  // Sample widths past 16 only reach here for JPEG 2000, which decodes to 8 bits anyway.
  const int32_t bits = m_bpc >= 1 && m_bpc <= 16 ? m_bpc : 8;
  const float max = float((1u << bits) - 1);
  m_pComponents =
      static_cast<RIRE_DIBComponent*>(CoreMemAllocArray(uint32_t(m_nComponents), sizeof(RIRE_DIBComponent)));
  if (!m_pComponents) return false;
  CoreMemSet(m_pComponents, 0, sizeof(RIRE_DIBComponent) * uint32_t(m_nComponents));
  const bool indexed = m_Family == uint32_t(kColorSpaceIndexed);
  RIRE_Array* decode = m_pDict->GetArray("Decode");
  m_bDefaultDecode = 1;
  for (int32_t i = 0; i < m_nComponents; ++i) {
    float value = 0, minimum = 0, maximum = 1;
    m_pColorSpace->GetDefaultValue(i, value, minimum, maximum);
    // Indexed samples are palette positions, not fractions. With 4 bits the range is 0 to 15 and
    // the step is 1, which leaves the index as it is.
    if (indexed) {
      minimum = 0;
      maximum = max;
    }
    // A Decode array too short for this component leaves it at the default range.
    if (decode && decode->GetCount() >= 2 * i + 2) {
      const float low = decode->GetNumber(2 * i);
      const float high = decode->GetNumber(2 * i + 1);
      m_pComponents[i].m_DecodeMin = low;
      m_pComponents[i].m_DecodeStep = (high - low) / max;
      // One pair that differs from the default is enough; the palette shortcuts depend on this
      // flag.
      if (low != minimum || high != maximum) m_bDefaultDecode = 0;
    } else {
      m_pComponents[i].m_DecodeMin = minimum;
      m_pComponents[i].m_DecodeStep = (maximum - minimum) / max;
    }
  }
  // A soft mask takes precedence, so the colour key is ignored beside it. Mask as a stream is left
  // to the mask loading methods.
  if (!m_pDict->HasKey("SMask")) {
    RIRE_Object* mask = m_pDict->GetResolvedItem("Mask");
    if (mask && mask->GetType() == kPDFObjArray) {
      RIRE_Array* ranges = static_cast<RIRE_Array*>(mask);
      m_bColorKey = 1;
      if (ranges->GetCount() >= 2 * m_nComponents) {
        for (int32_t i = 0; i < m_nComponents; ++i) {
          // The bounds are raw sample values before the decode map: [250 255] on an 8-bit grey
          // image covers the samples 250 to 255.
          m_pComponents[i].m_ColorKeyMin = ranges->GetInteger(2 * i);
          m_pComponents[i].m_ColorKeyMax = ranges->GetInteger(2 * i + 1);
        }
      }
    }
  }
  return true;
}

// Returns done when rows can be read at once, and more when a whole-image codec still has to run
// through ContinueLoad or the loop in Load.
int32_t RIRE_DIBSource::CreateDecoder() {
  CCodec_ModuleSet* modules = GetStreamCodecModules();
  if (m_pFileReader) {
    if (!modules || !modules->m_pBasicModule) return kImageLoadFailed;
    m_pDecoder = modules->m_pBasicModule->CreateRunLengthStreamDecoder(m_pFileReader, m_Width, m_Height,
                                                                       m_nComponents, m_bpc);
  } else if (m_ImageEncoding.IsEmpty()) {
    return kImageLoadDone;  // the loader's data are the rows
  } else {
    const uint8_t* data = m_pLoader->GetData();
    const uint32_t size = m_pLoader->GetSize() > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(m_pLoader->GetSize());
    if (m_ImageEncoding == "CCITTFaxDecode") {
      m_pDecoder = CreateFaxLineDecoder(data, size, m_Width, m_Height, m_bpc, m_pImageParams);
    } else if (m_ImageEncoding == "ASCIIHexDecode") {
      if (modules && modules->m_pASCIIHexModule)
        m_pDecoder =
            modules->m_pASCIIHexModule->CreateDecoder(data, size, m_Width, m_Height, m_nComponents, m_bpc, 0);
    } else if (m_ImageEncoding == "DCTDecode") {
      if (!CreateDctDecoder(data, size)) return kImageLoadFailed;
    } else if (m_ImageEncoding == "FlateDecode") {
      m_pDecoder =
          CreateFlateLineDecoder(data, size, m_Width, m_Height, m_nComponents, m_bpc, m_pImageParams);
    } else if (m_ImageEncoding == "JPXDecode") {
      return StartJpx();
    } else if (m_ImageEncoding == "JBIG2Decode") {
      // Only the target bitmap is made here. The codec context follows in the first ContinueJbig2,
      // which is why the result is more work.
      m_pCachedBitmap = new CQV_DIBitmap;
      if (!m_pCachedBitmap ||
          !m_pCachedBitmap->Create(m_Width, m_Height, m_bImageMask ? kDib1bppMask : kDib1bppRgb)) {
        DestroyCachedBitmap();
        return kImageLoadFailed;
      }
      m_DecodeMode = kImageDecodeWhole;
      return kImageLoadMore;
    } else if (m_ImageEncoding == "RunLengthDecode") {
      if (modules && modules->m_pBasicModule)
        m_pDecoder = modules->m_pBasicModule->CreateRunLengthDecoder(data, size, m_Width, m_Height,
                                                                     m_nComponents, m_bpc);
    }
  }
  if (!m_pDecoder) return kImageLoadFailed;
  m_DecodeMode = kImageDecodeRows;
  const uint64_t decoderRow =
      (uint64_t(uint32_t(m_pDecoder->OutputWidth())) * uint32_t(m_pDecoder->ComponentCount()) *
           uint32_t(m_pDecoder->BitsPerComponent()) +
       7) /
      8;
  // A decoder with rows shorter than the source pitch is refused, because a reader taking that
  // many bytes would run past the row.
  if (decoderRow >= 0x80000000u || decoderRow < SourcePitch()) return kImageLoadFailed;
  return kImageLoadDone;
}

bool RIRE_DIBSource::CreateDctDecoder(const uint8_t* data, uint32_t size) {
  CCodec_ModuleSet* modules = GetStreamCodecModules();
  ICodec_JpegModule* jpeg = modules ? modules->m_pJpegModule : nullptr;
  if (!jpeg) return false;
  // Three components are taken as YCbCr and others as untransformed, unless the ColorTransform
  // parameter says otherwise.
  int32_t transform = m_nComponents == 3 ? 1 : 0;
  if (m_pImageParams && m_pImageParams->HasKey("ColorTransform"))
    transform = m_pImageParams->GetInteger("ColorTransform");
  m_pDecoder = jpeg->CreateDecoder(data, size, m_Width, m_Height, m_nComponents, transform);
  if (!m_pDecoder) {
    // The dictionary disagrees with the data: believe the JPEG header.
    int32_t width = 0, height = 0, components = 0, bits = 0;
    if (!jpeg->LoadInfo(data, size, &width, &height, &components, &bits, &transform, nullptr, nullptr,
                        nullptr))
      return false;
    // The header's size replaces values that Load had already checked, so the same limits are
    // applied again.
    if (width < 1 || width > kMaxImageSide || height < 1 || height > kMaxImageSide) return false;
    m_Width = width;
    m_Height = height;
    m_nComponents = components;
    m_bpc = bits;
    m_pDecoder = jpeg->CreateDecoder(data, size, m_Width, m_Height, m_nComponents, transform);
    if (!m_pDecoder) return false;
  }
  // Must precede the reads below, which take the size the decoder will really deliver. Everything
  // after this works with the scaled width and height.
  if (m_bJpegScale) m_pDecoder->SetOutputSize(m_ScaledWidth, m_ScaledHeight);
  m_ScaleFactor = m_pDecoder->ScaleFactor();
  m_Width = m_pDecoder->OutputWidth();
  m_Height = m_pDecoder->OutputHeight();
  if (m_bSingleComponent) {
    m_pDecoder->ForceGrayOutput();
    m_nComponents = 1;
  }
  return true;
}

// Reads the JPEG 2000 header, decides component count and byte order, and starts decoding into a
// new bitmap. No pixels are finished here, so success is reported as more work.
int32_t RIRE_DIBSource::StartJpx() {
  ICodec_JpxModule* jpx = JpxModule();
  if (!jpx) return kImageLoadFailed;
  // Set on the module before the decoder is created, which then reports the resulting size and
  // scale factor.
  if (m_bJpxScale) jpx->SetOutputSize(m_ScaledWidth, m_ScaledHeight);
  const uint32_t size = m_pLoader->GetSize() > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(m_pLoader->GetSize());
  m_pJpxContext = jpx->CreateDecoder(m_pLoader->GetData(), size, m_pColorSpace != nullptr);
  if (!m_pJpxContext) return kImageLoadFailed;
  uint32_t width = 0, height = 0, components = 0, colorComponents = 0;
  jpx->GetImageInfo(m_pJpxContext, &width, &height, &components, &colorComponents, nullptr);
  m_ScaleFactor = int32_t(jpx->GetScaleFactor(m_pJpxContext));
  // The limit of 255 components also keeps the offsets array below within its bounds.
  if (width < 1 || width > uint32_t(kMaxImageSide) || height < 1 || height > uint32_t(kMaxImageSide) ||
      components < 1 || components > 255)
    return kImageLoadFailed;
  m_Width = int32_t(width);
  m_Height = int32_t(height);
  bool swapRedBlue = false;
  int32_t translate = 0;
  if (m_pColorSpace) {
    // A given colour space has to fit the codestream, or its samples could not be converted.
    if (components != uint32_t(m_nComponents)) return kImageLoadFailed;
    // Device RGB needs no conversion once the bytes are in the bitmap's order, so the space is
    // given back and dropped.
    if (m_pColorSpace == GetStockColorSpace(kColorSpaceDeviceRGB)) {
      swapRedBlue = true;
      ReleaseColorSpaceRef();
    }
  } else {
    translate = 1;
    // The codec's count of colour components goes first; if that is 0, all components are taken.
    m_nComponents = int32_t(colorComponents ? colorComponents : components);
    if (m_nComponents > 255) return kImageLoadFailed;
    if (m_nComponents == 3) {
      swapRedBlue = true;
    } else if (m_nComponents == 4) {
      // A stock space, set without a cache key, so ReleaseColorSpaceRef just forgets it.
      m_pColorSpace = GetStockColorSpace(kColorSpaceDeviceCMYK);
      m_Family = uint32_t(kColorSpaceDeviceCMYK);
      translate = 0;
    }
  }
  uint32_t format = kDibRgb;
  int32_t bitmapWidth = m_Width;
  if (m_nComponents == 1) {
    format = kDib8bppRgb;
  } else if (m_nComponents == 4) {
    format = kDibRgb32;
  } else if (m_nComponents > 4) {
    // A wider bitmap with 3 bytes per pixel serves as plain storage. Five components at width 100
    // need 500 bytes, so (500 + 2) / 3 = 167 pixels, or 501 bytes.
    bitmapWidth = (m_nComponents * m_Width + 2) / 3;
  }
  m_pCachedBitmap = new CQV_DIBitmap;
  if (!m_pCachedBitmap || !m_pCachedBitmap->Create(bitmapWidth, m_Height, format)) {
    DestroyCachedBitmap();
    return kImageLoadFailed;
  }
  // Areas the codec does not write keep the value 0xFF.
  CoreMemSet(m_pCachedBitmap->GetBuffer(), 0xFF, size_t(m_pCachedBitmap->m_Pitch) * uint32_t(m_Height));
  // The byte position of every component within a pixel. The swap puts red at 2 and blue at 0, the
  // blue-green-red order of the bitmap.
  uint8_t offsets[255];
  for (int32_t i = 0; i < m_nComponents; ++i) offsets[i] = uint8_t(i);
  if (swapRedBlue && m_nComponents >= 3) {
    offsets[0] = 2;
    offsets[2] = 0;
  }
  // The stated depth is kept for scaling palette indexes back in ContinueJpx, while the rest of
  // the class sees the 8 bits the codec writes.
  m_SavedBpc = m_bpc;
  m_bpc = 8;
  if (!jpx->StartDecode(m_pJpxContext, m_pCachedBitmap->GetBuffer(), int32_t(m_pCachedBitmap->m_Pitch),
                        translate, offsets)) {
    DestroyCachedBitmap();
    return kImageLoadFailed;
  }
  m_DecodeMode = kImageDecodeWhole;
  return kImageLoadMore;
}

// Runs one step. Status 4 is a failure that discards bitmap and context, 1 means more work, and
// any other value ends the decoding.
int32_t RIRE_DIBSource::ContinueJpx(IQV_PauseMonitor* pause) {
  ICodec_JpxModule* jpx = JpxModule();
  if (!jpx || !m_pJpxContext) return kImageLoadFailed;
  const int32_t status = jpx->ContinueDecode(m_pJpxContext, pause);
  if (status == 4) {
    DestroyCachedBitmap();
    jpx->DestroyDecoder(m_pJpxContext);
    m_pJpxContext = nullptr;
    return kImageLoadFailed;
  }
  if (status == 1) return kImageLoadMore;
  if (m_Family == uint32_t(kColorSpaceIndexed) && m_SavedBpc > 0 && m_SavedBpc < 8 && m_pCachedBitmap) {
    // Palette indexes come back scaled to 8 bits; the palette counts them at their own width.
    const int32_t shift = 8 - m_SavedBpc;
    for (int32_t row = 0; row < m_Height; ++row) {
      uint8_t* line = m_pCachedBitmap->GetWritableScanline(row);
      for (int32_t x = 0; x < m_Width; ++x) line[x] = uint8_t(line[x] >> shift);
    }
  }
  // With the context gone, ContinueLoad knows that the image is complete and goes on to the mask.
  jpx->DestroyDecoder(m_pJpxContext);
  m_pJpxContext = nullptr;
  return kImageLoadDone;
}

int32_t RIRE_DIBSource::ContinueJbig2(IQV_PauseMonitor* pause) {
  ICodec_Jbig2Module* jbig2 = Jbig2Module();
  if (!jbig2 || !m_pCachedBitmap) {
    // In this mode later calls of ContinueLoad fail at once.
    m_DecodeMode = kImageDecodeNone;
    return kImageLoadFailed;
  }
  int32_t status;
  // The first call creates the context and starts decoding; later calls resume it.
  if (!m_pJbig2Context) {
    m_pJbig2Context = jbig2->CreateContext();
    if (!m_pJbig2Context) return kImageLoadFailed;
    const uint8_t* globals = nullptr;
    uint32_t globalsSize = 0;
    RIRE_Stream* globalsStream = m_pImageParams ? m_pImageParams->GetStream("JBIG2Globals") : nullptr;
    if (globalsStream) {
      // Kept in a member, not a local, because the codec is given a pointer to these bytes and may
      // run over several calls. Globals that cannot be loaded are passed as none.
      m_pGlobalsLoader = new RIRE_StreamLoader;
      if (m_pGlobalsLoader && m_pGlobalsLoader->Load(globalsStream) &&
          m_pGlobalsLoader->GetSize() <= 0xFFFFFFFFu) {
        globals = m_pGlobalsLoader->GetData();
        globalsSize = uint32_t(m_pGlobalsLoader->GetSize());
      }
    }
    const uint32_t size = m_pLoader->GetSize() > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(m_pLoader->GetSize());
    status = jbig2->StartEmbeddedDecode(m_pJbig2Context, m_Width, m_Height, m_pLoader->GetData(), size,
                                        globals, globalsSize, m_pCachedBitmap->GetBuffer(),
                                        int32_t(m_pCachedBitmap->m_Pitch), pause, 0);
  } else {
    status = jbig2->ResumeDecode(m_pJbig2Context, pause);
  }
  // Negative values are failures, 3 means more work, and the rest count as finished. After a
  // failure the bitmap is gone too, so another call fails in the first test.
  if (status < 0) {
    DestroyCachedBitmap();
    delete m_pGlobalsLoader;
    m_pGlobalsLoader = nullptr;
    jbig2->DestroyContext(m_pJbig2Context);
    m_pJbig2Context = nullptr;
    return kImageLoadFailed;
  }
  return status == 3 ? kImageLoadMore : kImageLoadDone;
}

// Runs once the image itself is complete. The first call starts the mask if Load had not come to
// it; later ones continue a pending mask. A mask that fails is dropped and the image is still
// reported as done.
int32_t RIRE_DIBSource::ContinueMask(IQV_PauseMonitor* pause) {
  if (!m_bLoadMask) return kImageLoadDone;
  if (!m_bMaskTried) return LoadImageMask();
  if (m_pMask && m_bMaskPending) {
    const int32_t result = m_pMask->ContinueLoad(pause);
    if (result == kImageLoadMore) return kImageLoadMore;
    m_bMaskPending = 0;
    if (result == kImageLoadFailed) {
      delete m_pMask;
      m_pMask = nullptr;
    }
  }
  return kImageLoadDone;
}

// Takes up the work where the last call stopped, first the image and then the mask. Call it until
// the result is no longer kImageLoadMore.
int32_t RIRE_DIBSource::ContinueLoad(IQV_PauseMonitor* pause) {
  int32_t result;
  if (m_DecodeMode == kImageDecodeWhole) {
    if (m_pJpxContext) {
      result = ContinueJpx(pause);
    } else if (m_ImageEncoding == "JBIG2Decode") {
      result = ContinueJbig2(pause);
      // The encoding name stays JBIG2, so the mode has to change; otherwise the next call, made
      // for a pending mask, would resume a finished decoder.
      if (result == kImageLoadDone) m_DecodeMode = kImageDecodeRows;
    } else {
      // A JPEG 2000 image finished in an earlier call; just the mask is left.
      result = m_pCachedBitmap ? kImageLoadDone : kImageLoadFailed;
    }
    if (result != kImageLoadDone) return result;
  } else if (m_DecodeMode != kImageDecodeRows) {
    // No decoding was begun, so there is nothing to continue. LoadImageMask changes this mode when
    // it leaves a mask pending for an image of plain rows.
    return kImageLoadFailed;
  }
  result = ContinueMask(pause);
  if (result == kImageLoadDone) EndSimpleConversion();
  return result;
}

// ---- masks, output format and palette -------------------------------------------------------

uint32_t RIRE_DIBSource::MatteColorOf(const RIRE_Stream* softMask) const {
  RIRE_Array* matte = softMask->GetDict() ? softMask->GetDict()->GetArray("Matte") : nullptr;
  // The matte is given in the image's colour space; without one, or with more space components
  // than the image has, it is reported as none.
  if (!matte || !m_pColorSpace || m_pColorSpace->CountComponents() > m_nComponents) return 0xFFFFFFFF;
  float* values = m_pColorSpace->CreateValueBuffer();
  if (!values) return 0xFFFFFFFF;
  for (int32_t i = 0; i < m_pColorSpace->CountComponents() && i < matte->GetCount(); ++i)
    values[i] = matte->GetNumber(i);
  float r = 0, g = 0, b = 0;
  uint32_t color = 0xFFFFFFFF;
  if (m_pColorSpace->GetRGB(values, r, g, b)) {
    auto channel = [](float v) {
      v = v < 0 ? 0 : v > 1 ? 1 : v;
      // Rounds to the nearest step, so 0.5 becomes 128. The result is 0x00RRGGBB: even white,
      // 0x00FFFFFF, differs from the value for no matte.
      return uint32_t(v * 255 + 0.5f);
    };
    color = channel(r) << 16 | channel(g) << 8 | channel(b);
  }
  CoreMemFree(values);
  return color;
}

int32_t RIRE_DIBSource::LoadImageMask() {
  // Set before the attempt, so ContinueMask does not start the mask a second time, whatever comes
  // of it.
  m_bMaskTried = 1;
  m_MatteColor = 0xFFFFFFFF;
  RIRE_Stream* softMask = m_pDict ? m_pDict->GetStream("SMask") : nullptr;
  // SMask is preferred to Mask, and only a soft mask can carry a matte colour.
  if (softMask) {
    m_MatteColor = MatteColorOf(softMask);
    m_pMaskStream = softMask;
  } else {
    m_pMaskStream = m_pDict ? m_pDict->GetStream("Mask") : nullptr;
  }
  if (!m_pMaskStream) return kImageLoadDone;
  m_pMask = new RIRE_DIBSource;
  if (!m_pMask) return kImageLoadDone;
  // The mask is loaded without a mask of its own, which ends the recursion after one level.
  const int32_t result = m_pMask->LoadFromStream(m_pDocument, m_pMaskStream, 0, nullptr, nullptr, 1,
                                                 m_GroupFamily, m_bGroupMask);
  if (result == kImageLoadMore) {
    m_bMaskPending = 1;
    // An image of plain rows has no decode mode yet, and ContinueLoad would reject it before
    // reaching the mask.
    if (m_DecodeMode == kImageDecodeNone) m_DecodeMode = kImageDecodeRows;
    return kImageLoadMore;
  }
  if (result == kImageLoadFailed) {
    delete m_pMask;
    m_pMask = nullptr;
  }
  return kImageLoadDone;
}

// Loads the mask completely and returns a new source that the caller must delete, or null when
// there is none or it fails. The member m_pMask is not touched.
RIRE_DIBSource* RIRE_DIBSource::LoadImageMaskSource(uint32_t* matteColor) {
  if (matteColor) *matteColor = 0xFFFFFFFF;
  // The matte colour and the mask stream are found as for a mask loaded with the image.
  m_bLoadMask = 0;
  RIRE_Stream* softMask = m_pDict ? m_pDict->GetStream("SMask") : nullptr;
  const RIRE_Stream* maskStream = softMask ? softMask : (m_pDict ? m_pDict->GetStream("Mask") : nullptr);
  if (softMask && matteColor) *matteColor = MatteColorOf(softMask);
  if (!maskStream) return nullptr;
  RIRE_DIBSource* mask = new RIRE_DIBSource;
  if (!mask) return nullptr;
  const CQV_ByteString last = FullFilterName(LastFilterName(maskStream->GetDict()));
  bool loaded;
  // These two codecs work in steps, so the mask is loaded stepwise and driven to its end here,
  // within the same cap as in Load. Other masks are loaded in one call.
  if (last == "JPXDecode" || last == "JBIG2Decode") {
    int32_t result =
        mask->LoadFromStream(m_pDocument, maskStream, 0, nullptr, nullptr, 1, m_GroupFamily, m_bGroupMask);
    for (int32_t steps = 0; result == kImageLoadMore && steps < kMaxImmediateSteps; ++steps)
      result = mask->ContinueLoad(nullptr);
    loaded = result == kImageLoadDone;
  } else {
    loaded = mask->StartLoadFromStream(m_pDocument, maskStream, nullptr, nullptr, nullptr, nullptr, 1,
                                       m_GroupFamily, m_bGroupMask);
  }
  if (!loaded) {
    delete mask;
    return nullptr;
  }
  return mask;
}

// Ownership passes to the caller, and a second call returns null. Call it after loading is done:
// ContinueMask would not finish a mask that was taken while pending.
RIRE_DIBSource* RIRE_DIBSource::TakeMask() {
  RIRE_DIBSource* mask = m_pMask;
  m_pMask = nullptr;
  return mask;
}

// Derives the output depth, row pitch and buffers from the final size, depth and component count,
// then builds the palette. It must run after the decoder is created, as that step can change all
// of these values.
bool RIRE_DIBSource::SetupOutputFormat() {
  if (m_bpc == 0 || m_nComponents == 0) return false;
  const uint32_t componentBits = uint32_t(m_bpc) * uint32_t(m_nComponents);
  if (m_bImageMask) {
    m_bpp = 1;
    m_FormatFlags = kDibFlagMask;
  } else {
    // Pixels of 2 to 8 bits are put out as 8-bit indexes, larger ones as 24-bit colour. Three
    // components of 2 bits make 6 bits and so use 8; three of 8 bits use 24.
    m_bpp = componentBits == 1 ? 1 : componentBits > 8 ? 24 : 8;
    m_FormatFlags = 0;
  }
  const uint64_t bits = uint64_t(uint32_t(m_Width)) * uint32_t(m_bpp);
  // Keeps the sum with 31 in the next line within 32 bits.
  if (bits >= 0xFFFFFFE1u) return false;
  // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
  // 32 bytes.
  m_Pitch = uint32_t((bits + 31) / 32 * 4);
  CoreMemFree(m_pLineBuf);
  m_pLineBuf = static_cast<uint8_t*>(CoreMemAlloc(m_Pitch));
  if (!m_pLineBuf) return false;
  // Remembers the pitch of the line buffer, because a colour key replaces m_Pitch below.
  m_LinePitch = m_Pitch;
  if (m_bSimpleConversion && m_pColorSpace && !m_bSimpleConversionOn) {
    // Switched on before the palette is built, so that its colours are converted in the same mode
    // as the pixels.
    m_pColorSpace->EnableSimpleConversion(true);
    m_bSimpleConversionOn = 1;
  }
  BuildImagePalette();
  // Colour-keyed images are put out with 32 bits to hold an alpha value, in a second buffer beside
  // the unmasked line. Ten pixels take 40 bytes.
  if (m_bColorKey) {
    const uint64_t keyBits = uint64_t(uint32_t(m_Width)) * 32;
    if (keyBits >= 0xFFFFFFE1u) return false;
    m_bpp = 32;
    m_FormatFlags |= kDibFlagAlpha;
    m_Pitch = uint32_t((keyBits + 31) / 32 * 4);
    CoreMemFree(m_pMaskedLine);
    m_pMaskedLine = static_cast<uint8_t*>(CoreMemAlloc(m_Pitch));
    if (!m_pMaskedLine) return false;
  }
  return true;
}

namespace {

uint32_t PaletteChannel(float value) {
  value = value < 0 ? 0 : value > 1 ? 1 : value;
  return uint32_t(value * 255.0f + 0.5f);
}

// Palette entries are opaque: (1, 0, 0) gives 0xFFFF0000.
uint32_t ArgbOf(float r, float g, float b) {
  return 0xFF000000u | PaletteChannel(r) << 16 | PaletteChannel(g) << 8 | PaletteChannel(b);
}

}  // namespace

// Fills the palette for pixels of up to 8 bits by sending every possible pixel value through the
// decode map and the colour space. Where the default palette already gives the right colours, no
// entries are set.
void RIRE_DIBSource::BuildImagePalette() {
  const uint32_t componentBits = uint32_t(m_bpc) * uint32_t(m_nComponents);
  if (componentBits > 8 || !m_pColorSpace || !m_pComponents) return;
  const int32_t spaceComponents = m_pColorSpace->CountComponents();
  float* values = m_pColorSpace->CreateValueBuffer();
  if (!values) return;
  if (componentBits == 1) {
    // With the default decode, 0 is black and 1 is white in these device spaces, which needs no
    // palette.
    if ((m_bDefaultDecode &&
         (m_Family == uint32_t(kColorSpaceDeviceGray) || m_Family == uint32_t(kColorSpaceDeviceRGB))) ||
        spaceComponents > 3) {
      CoreMemFree(values);
      return;
    }
    uint32_t entries[2];
    for (int32_t k = 0; k < 2; ++k) {
      // The colour of bit k. Decode [1 0] gives 1 for bit 0 and 0 for bit 1, so in a grey space
      // the palette becomes white, black.
      const float value = m_pComponents[0].m_DecodeMin + m_pComponents[0].m_DecodeStep * float(k);
      for (int32_t j = 0; j < spaceComponents; ++j) values[j] = value;
      float r = 0, g = 0, b = 0;
      m_pColorSpace->GetRGB(values, r, g, b);
      entries[k] = ArgbOf(r, g, b);
    }
    // Plain black and white is left without entries, like the default case above.
    if (!(entries[0] == 0xFF000000u && entries[1] == 0xFFFFFFFFu)) {
      SetPaletteEntry(0, entries[0]);
      SetPaletteEntry(1, entries[1]);
    }
    CoreMemFree(values);
    return;
  }
  // Grey samples of 8 bits already equal their palette index.
  if (m_bpc == 8 && m_bDefaultDecode && m_pColorSpace == GetStockColorSpace(kColorSpaceDeviceGray)) {
    CoreMemFree(values);
    return;
  }
  const uint32_t max = (1u << m_bpc) - 1;
  const uint32_t count = 1u << componentBits;
  // A one-component image in an ICC-based space with more components gets its single value copied
  // to all of them.
  const bool repeat = m_nComponents == 1 && spaceComponents > 1 && m_Family == uint32_t(kColorSpaceICCBased);
  for (uint32_t i = 0; i < count; ++i) {
    for (int32_t j = 0; j < m_nComponents && j < spaceComponents; ++j) {
      // The index packs the components with the first in the lowest bits. For three components of
      // 2 bits, index 39 is binary 100111 and splits into 3, 1 and 2.
      const uint32_t encoded = (i >> (uint32_t(j) * uint32_t(m_bpc))) & max;
      values[j] = m_pComponents[j].m_DecodeMin + m_pComponents[j].m_DecodeStep * float(encoded);
    }
    if (repeat)
      for (int32_t j = 1; j < spaceComponents; ++j) values[j] = values[0];
    float r = 0, g = 0, b = 0;
    m_pColorSpace->GetRGB(values, r, g, b);
    SetPaletteEntry(int32_t(i), ArgbOf(r, g, b));
  }
  CoreMemFree(values);
}
