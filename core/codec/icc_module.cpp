/*
 * Builds Little CMS transforms between ICC profiles and applies them to single colours or rows of
 * pixels. CreateTransform keeps its records and the profiles behind them in two caches, which the
 * module's destructor empties. CreateTransformToSrgb and CreateTransformToCmyk go through
 * PlainTransform, cache nothing and leave the record to the caller, who gives it back through
 * DestroyTransform. TranslateColor and TranslateScanline take records of both kinds and rely on
 * the pixel formats fixed when the transform was made.
 */
#include "core/codec/icc_module.h"

#include <lcms2.h>

#include <cstdio>
#include <initializer_list>

#include "core/crypto/md5.h"

namespace {

// The bit that DOSWAP_SH(1) sets in a Little CMS format word, 1 << 10.
constexpr uint32_t kByteSwapFlag = 0x400;

// Little CMS's precalculated 8-bit table strays up to 18 levels from what a press CMYK profile
// says (most near the sRGB gamut edge), so CMYK sources are evaluated through the profile's own
// pipeline: exact to half a level, at about five times the cost per pixel.
// A profile's colour space as its header holds it: any 32 bits, not only the values Little CMS
// names, and a value past those is undefined when held in its enum type. So it is held as a
// number, and made the enum again only once it is known to be one.
uint32_t SpaceOf(cmsHPROFILE profile) {
  return static_cast<uint32_t>(cmsGetColorSpace(profile));
}
// The named colour spaces are four ASCII characters each and so fit in 31 bits. AcceptsSourceCount
// turns larger numbers down before PlainTransform casts the value back to the enum.
constexpr uint32_t kLargestSpaceValue = 0x7FFFFFFFu;

cmsUInt32Number ExtraFlags(cmsHPROFILE source) {
  return SpaceOf(source) == cmsSigCmykData ? cmsFLAGS_NOOPTIMIZE : 0;
}

// A cached transform with the record handed to callers. The record holds the same Little CMS
// handle, so the handle must be deleted through one of the two only.
struct TransformEntry {
  cmsHTRANSFORM transform;
  uint32_t useCount;
  CCodec_IccTransform* record;
};

// The profile stays open as long as the module lives; CachedProfile lends out the handle and
// callers do not close it.
struct ProfileEntry {
  cmsHPROFILE profile;
  uint32_t useCount;
};

// CachedProfile tests for the same 8 (gray) and 9 (RGB) when it picks a built-in profile, so the
// numbers in both places have to agree. 0 stands for a space without a number.
uint32_t ColorSpaceCode(uint32_t space) {
  switch (space) {
    case cmsSigXYZData:
      return 1;
    case cmsSigLabData:
      return 2;
    case cmsSigLuvData:
      return 3;
    case cmsSigYCbCrData:
      return 4;
    case cmsSigYxyData:
      return 5;
    case cmsSigHsvData:
      return 6;
    case cmsSigHlsData:
      return 7;
    case cmsSigGrayData:
      return 8;
    case cmsSigRgbData:
      return 9;
    case cmsSigCmykData:
      return 10;
    case cmsSigCmyData:
      return 11;
    default:
      return 0;
  }
}

// Channels of the multi-channel spaces, 0 for the others.
uint32_t MultiChannelCount(uint32_t space) {
  // Little CMS names two signatures for each of these channel counts, and both lead to the same
  // number.
  switch (space) {
    case cmsSigMCH5Data:
    case cmsSig5colorData:
      return 5;
    case cmsSigMCH6Data:
    case cmsSig6colorData:
      return 6;
    case cmsSigMCH7Data:
    case cmsSig7colorData:
      return 7;
    case cmsSigMCH8Data:
    case cmsSig8colorData:
      return 8;
    case cmsSigMCH9Data:
    case cmsSig9colorData:
      return 9;
    case cmsSigMCHAData:
    case cmsSig10colorData:
      return 10;
    case cmsSigMCHBData:
    case cmsSig11colorData:
      return 11;
    case cmsSigMCHCData:
    case cmsSig12colorData:
      return 12;
    case cmsSigMCHDData:
    case cmsSig13colorData:
      return 13;
    case cmsSigMCHEData:
    case cmsSig14colorData:
      return 14;
    case cmsSigMCHFData:
    case cmsSig15colorData:
      return 15;
    default:
      return 0;
  }
}

bool AcceptsSourceCount(uint32_t space, int32_t count) {
  // A format word has four bits for the channel count, so 15 is the largest that fits.
  if (count < 1 || count > 15 || space > kLargestSpaceValue) return false;
  switch (space) {
    case cmsSigCmykData:
    case cmsSigRgbData:
      return true;
    case cmsSigGrayData:
      return count == 1 || count == 2;
    case cmsSigLabData:
      return count > 2;
    default:
      return count == 3;
  }
}

// PlainTransform narrows the destination further to CMYK, gray and RGB, so the counts that get
// through there are 4, 1 and 3.
bool AcceptsDestinationCount(uint32_t space, int32_t count) {
  if (count < 1 || count > 15) return false;
  switch (space) {
    case cmsSigCmykData:
      return count == 4;
    case cmsSigGrayData:
      return count == 1;
    case cmsSigLabData:
      return count > 2;
    default:
      return count == 3;
  }
}

// The pixel format of a cached transform's side, from its profile's space and the caller's
// format word; 0 for a space no format is known for.
cmsUInt32Number CachedFormat(uint32_t space, uint32_t word) {
  // This bit is all that is used of the caller's word; the channel count and the sample size
  // follow from the profile's space.
  const bool swapWanted = (word & kByteSwapFlag) != 0;
  switch (space) {
    case cmsSigGrayData:
      return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1);
    case cmsSigRgbData:
      // The engine's RGB pixels are blue-green-red unless the word asks for red first.
      return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(1) | DOSWAP_SH(swapWanted ? 0 : 1);
    case cmsSigCmykData:
      return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(1) | DOSWAP_SH(swapWanted);
    case cmsSigLabData:
      // Three doubles per pixel, unlike the integer formats of the other spaces, which is why
      // TranslateColor has a path of its own for Lab.
      return TYPE_Lab_DBL;
    case cmsSigXYZData:
      return COLORSPACE_SH(PT_XYZ) | CHANNELS_SH(3) | BYTES_SH(2);
    case cmsSigYxyData:
      return COLORSPACE_SH(PT_Yxy) | CHANNELS_SH(3) | BYTES_SH(2);
    case cmsSigCmyData:
      return COLORSPACE_SH(PT_CMY) | CHANNELS_SH(3) | BYTES_SH(1);
    case cmsSigYCbCrData:
      return COLORSPACE_SH(PT_YCbCr) | CHANNELS_SH(3) | BYTES_SH(1);
    case cmsSigLuvData:
      return COLORSPACE_SH(PT_YUV) | CHANNELS_SH(3) | BYTES_SH(1);
    case cmsSigHsvData:
      return COLORSPACE_SH(PT_HSV) | CHANNELS_SH(3) | BYTES_SH(1);
    case cmsSigHlsData:
      return COLORSPACE_SH(PT_HLS) | CHANNELS_SH(3) | BYTES_SH(1);
    default:
      break;
  }
  const uint32_t channels = MultiChannelCount(space);
  // With 0, CreateTransform gives up before a transform is built.
  if (!channels) return 0;
  // Six-channel pixels keep their order whatever the word asks for.
  const uint32_t swap = swapWanted && channels != 6 ? 1 : 0;
  // The PT_MCH values follow one another, so 5 channels give PT_MCH1 + 4, which is PT_MCH5.
  return COLORSPACE_SH(PT_MCH1 + channels - 1) | CHANNELS_SH(channels) | BYTES_SH(1) | DOSWAP_SH(swap);
}

// Makes a gray profile with a 6504 K white point and a plain power curve. The caller owns the
// result; null means that the curve or the profile could not be made.
cmsHPROFILE GrayProfile(double gamma) {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  if (!curve) return nullptr;
  cmsHPROFILE profile = cmsCreateGrayProfile(&white, curve);
  // The profile keeps its own copy of the curve, so the curve is freed whether or not the profile
  // was made.
  cmsFreeToneCurve(curve);
  return profile;
}

// Stores the value in the machine's own byte order, which is enough for keys that live only in the
// module's caches. The buffer must have four bytes free at *length.
void AppendWord(uint8_t* key, uint32_t* length, uint32_t value) {
  CoreMemCopy(key + *length, &value, 4);
  *length += 4;
}

// Takes the transform over only on success; after a null result the caller still has to delete it.
CCodec_IccTransform* NewRecord(cmsHTRANSFORM transform, int32_t sourceComponents,
                               int32_t destinationComponents, int32_t lab) {
  auto* record =
      static_cast<CCodec_IccTransform*>(CoreMemAlloc(sizeof(CCodec_IccTransform), kCoreMemQuietFailure));
  if (!record) return nullptr;
  record->m_hTransform = transform;
  record->m_nSrcComponents = sourceComponents;
  record->m_nDstComponents = destinationComponents;
  record->m_bLab = lab;
  return record;
}

// The uncached transforms of the embedded-profile paths.
CCodec_IccTransform* PlainTransform(const uint8_t* source, uint32_t sourceSize, int32_t components,
                                    int32_t bytesPerComponent, const uint8_t* destination,
                                    uint32_t destinationSize, int32_t destinationComponents, uint32_t intent,
                                    uint32_t sourceFlags, uint32_t destinationFlags) {
  if (!source || !sourceSize || bytesPerComponent < 0 || bytesPerComponent > 2) return nullptr;
  cmsHPROFILE input = cmsOpenProfileFromMem(source, sourceSize);
  if (!input) return nullptr;
  cmsHPROFILE output = nullptr;
  // sRGB is used only when there is no pointer, no size and 3 components. A pointer without a
  // size, or a size without a pointer, leaves output null, and the result is null.
  if (!destination && destinationSize == 0 && destinationComponents == 3)
    output = cmsCreate_sRGBProfile();
  else if (destination && destinationSize)
    output = cmsOpenProfileFromMem(destination, destinationSize);
  CCodec_IccTransform* record = nullptr;
  if (output) {
    const uint32_t inSpace = SpaceOf(input);
    const uint32_t outSpace = SpaceOf(output);
    const bool outKnown =
        outSpace == cmsSigCmykData || outSpace == cmsSigGrayData || outSpace == cmsSigRgbData;
    if (AcceptsSourceCount(inSpace, components) && AcceptsDestinationCount(outSpace, destinationComponents) &&
        outKnown) {
      const bool lab = inSpace == cmsSigLabData;
      cmsUInt32Number inFormat;
      if (lab) {
        // A size of 0 means doubles to Little CMS, since 8 does not fit the three-bit size field.
        // bytesPerComponent plays no part for Lab.
        inFormat = FLOAT_SH(1) | COLORSPACE_SH(PT_Lab) | CHANNELS_SH(components) | BYTES_SH(0);
      } else {
        const uint32_t swap = inSpace == cmsSigRgbData && (sourceFlags & kByteSwapFlag) ? 1 : 0;
        inFormat = COLORSPACE_SH(_cmsLCMScolorSpace(static_cast<cmsColorSpaceSignature>(inSpace))) |
                   CHANNELS_SH(components) | BYTES_SH(bytesPerComponent) | DOSWAP_SH(swap);
      }
      // The output has one byte per component, with RGB in blue-green-red order; destinationFlags
      // matters for CMYK only.
      cmsUInt32Number outFormat;
      if (outSpace == cmsSigGrayData)
        outFormat = TYPE_GRAY_8;
      else if (outSpace == cmsSigRgbData)
        outFormat = TYPE_BGR_8;
      else
        outFormat = COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(1) |
                    DOSWAP_SH((destinationFlags & kByteSwapFlag) ? 1 : 0);
      cmsHTRANSFORM transform =
          cmsCreateTransform(input, inFormat, output, outFormat, intent, ExtraFlags(input));
      if (transform) {
        record = NewRecord(transform, components, destinationComponents, lab);
        if (!record) cmsDeleteTransform(transform);
      }
    }
    // A finished Little CMS transform no longer needs its profiles, so both are closed after
    // success as well.
    cmsCloseProfile(output);
  }
  cmsCloseProfile(input);
  return record;
}

}  // namespace

CCodec_IccModule::~CCodec_IccModule() {
  void* position = m_TransformCache.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    m_TransformCache.NextEntry(position, key, value);
    auto* cached = static_cast<TransformEntry*>(value);
    cmsDeleteTransform(cached->transform);
    // The record is freed directly, because DestroyTransform would delete the same Little CMS
    // transform a second time.
    CoreMemFree(cached->record);
    CoreMemFree(cached);
  }
  position = m_ProfileCache.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    m_ProfileCache.NextEntry(position, key, value);
    auto* cached = static_cast<ProfileEntry*>(value);
    cmsCloseProfile(cached->profile);
    CoreMemFree(cached);
  }
}

uint32_t CCodec_IccModule::GetProfileColorSpace(IQV_FileRead* file) {
  if (!file) return 0;
  const int64_t size = file->GetSize();
  // Checked before the size is narrowed to 32 bits for the overload below. An empty file and one
  // of 2 GB or more give 0, the same answer as an unknown space.
  if (size <= 0 || size > 0x7FFFFFFF) return 0;
  auto* data = static_cast<uint8_t*>(CoreMemAlloc(uint64_t(size), kCoreMemQuietFailure));
  if (!data) return 0;
  uint32_t code = 0;
  if (file->ReadBlockAt(data, 0, uint64_t(size))) code = GetProfileColorSpace(data, uint32_t(size));
  CoreMemFree(data);
  return code;
}

uint32_t CCodec_IccModule::GetProfileColorSpace(const uint8_t* data, uint32_t size) {
  if (!data || !size) return 0;
  cmsHPROFILE profile = cmsOpenProfileFromMem(data, size);
  if (!profile) return 0;
  const uint32_t code = ColorSpaceCode(SpaceOf(profile));
  cmsCloseProfile(profile);
  return code;
}

// Returns a profile owned by the cache, opened at the first request, and appends its key to
// *transformKey, from which CreateTransform builds its own key. Kind 1 is a profile given as
// bytes; kind 2 is a built-in one, gray for colour space 8 and sRGB for 9. Other combinations give
// null.
void* CCodec_IccModule::CachedProfile(const CCodec_IccProfileSpec* description, uint32_t role,
                                      CQV_ByteString* transformKey) {
  uint8_t key[8 + kMD5DigestSize];
  uint32_t length = 0;
  AppendWord(key, &length, description->m_ColorSpace);
  // The role keeps source, destination and proof apart: with kind 1 the word is 1, 257 or 513. A
  // profile used in two roles is therefore opened twice.
  AppendWord(key, &length, role * 256 + description->m_Kind);
  if (description->m_Kind == 1) {
    if (!description->m_pData || !description->m_DataSize) return nullptr;
    // The digest stands in for the profile's bytes, so the key stays short and equal data at
    // another address finds the same entry.
    MD5_Digest(description->m_pData, description->m_DataSize, key + length);
  } else if (description->m_Kind == 2 && description->m_ColorSpace == 8) {
    char text[64];
    const int written = std::snprintf(text, sizeof(text), "%lf", description->m_Gamma);
    MD5_Digest(text, written > 0 ? uint32_t(written) : 0, key + length);
  } else if (description->m_Kind == 2 && description->m_ColorSpace == 9) {
    MD5_Digest("", 0, key + length);
  } else {
    return nullptr;
  }
  // Each branch that gets here has written a whole digest, so the key has 24 bytes for both kinds.
  length += kMD5DigestSize;
  const CQV_ByteStringView keyView(key, int32_t(length));
  *transformKey += keyView;

  void* found = nullptr;
  if (m_ProfileCache.Find(keyView, found)) {
    auto* cached = static_cast<ProfileEntry*>(found);
    cached->useCount++;
    return cached->profile;
  }
  cmsHPROFILE profile = nullptr;
  if (description->m_Kind == 1)
    profile = cmsOpenProfileFromMem(description->m_pData, description->m_DataSize);
  else if (description->m_ColorSpace == 8)
    profile = GrayProfile(description->m_Gamma);
  else
    profile = cmsCreate_sRGBProfile();
  if (!profile) return nullptr;
  auto* cached = static_cast<ProfileEntry*>(CoreMemAlloc(sizeof(ProfileEntry), kCoreMemQuietFailure));
  // The entry is allocated before the map is asked for a slot, so running out of memory for it
  // cannot leave a key without a value.
  void** slot = cached ? m_ProfileCache.ValueSlot(keyView) : nullptr;
  if (!slot) {
    CoreMemFree(cached);
    cmsCloseProfile(profile);
    return nullptr;
  }
  cached->profile = profile;
  cached->useCount = 1;
  *slot = cached;
  return profile;
}

// Equal requests get the same record, which stays with the module and must not be destroyed by the
// caller. Profiles opened before a failure remain cached for the next request.
CCodec_IccTransform* CCodec_IccModule::CreateTransform(const CCodec_IccProfileSpec* source,
                                                       const CCodec_IccProfileSpec* destination,
                                                       const CCodec_IccProfileSpec* proof, uint32_t intent,
                                                       uint32_t flags, uint32_t proofIntent,
                                                       uint32_t proofFlags) {
  if (!source || !destination) return nullptr;
  CQV_ByteString key;
  // A profile is asked for only when those before it were obtained. The fixed order of source,
  // destination and proof is also the order of their parts in the key.
  cmsHPROFILE input = CachedProfile(source, 0, &key);
  cmsHPROFILE output = input ? CachedProfile(destination, 1, &key) : nullptr;
  cmsHPROFILE proofing = output && proof ? CachedProfile(proof, 2, &key) : nullptr;
  if (!output || (proof && !proofing)) return nullptr;
  const cmsUInt32Number inFormat = CachedFormat(SpaceOf(input), source->m_Format);
  const cmsUInt32Number outFormat = CachedFormat(SpaceOf(output), destination->m_Format);
  if (!inFormat || !outFormat) return nullptr;
  // Room for exactly seven 32-bit words; another word in the list below needs four more bytes
  // here.
  uint8_t tail[28];
  uint32_t length = 0;
  // These values shape the Little CMS transform, so leaving one out would let a request be served
  // with a transform made for other settings. The proof words count even without a proof, so
  // requests that differ only there get separate entries.
  for (uint32_t word :
       {uint32_t(inFormat), uint32_t(outFormat), intent, flags, proof ? 1u : 0u, proofIntent, proofFlags}) {
    AppendWord(tail, &length, word);
  }
  key += CQV_ByteStringView(tail, int32_t(length));

  void* found = nullptr;
  if (m_TransformCache.Find(key.AsView(), found)) {
    auto* cached = static_cast<TransformEntry*>(found);
    cached->useCount++;
    return cached->record;
  }
  // Little CMS takes the proof profile into account only when the flags ask for soft proofing or a
  // gamut check.
  cmsHTRANSFORM transform =
      proofing ? cmsCreateProofingTransform(input, inFormat, output, outFormat, proofing, intent, proofIntent,
                                            flags | proofFlags | ExtraFlags(input))
               : cmsCreateTransform(input, inFormat, output, outFormat, intent, flags | ExtraFlags(input));
  if (!transform) return nullptr;
  const int32_t lab = T_COLORSPACE(source->m_Format) == PT_Lab ? 1 : 0;
  // The counts are read back from the format words, so they agree with what Little CMS was told
  // about the pixels.
  CCodec_IccTransform* record =
      NewRecord(transform, int32_t(T_CHANNELS(inFormat)), int32_t(T_CHANNELS(outFormat)), lab);
  auto* cached =
      record ? static_cast<TransformEntry*>(CoreMemAlloc(sizeof(TransformEntry), kCoreMemQuietFailure))
             : nullptr;
  void** slot = cached ? m_TransformCache.ValueSlot(key.AsView()) : nullptr;
  if (!slot) {
    // Any of the three steps above may have failed, so both pointers can be null here. The
    // profiles are left alone, as their cache owns them.
    CoreMemFree(cached);
    CoreMemFree(record);
    cmsDeleteTransform(transform);
    return nullptr;
  }
  cached->transform = transform;
  cached->useCount = 1;
  cached->record = record;
  *slot = cached;
  return record;
}

CCodec_IccTransform* CCodec_IccModule::CreateTransformToSrgb(const uint8_t* profile, uint32_t size,
                                                             int32_t components, int32_t bytesPerComponent,
                                                             uint32_t intent, uint32_t sourceFlags) {
  // Null, 0 and 3 together are what PlainTransform takes as a request for sRGB.
  return PlainTransform(profile, size, components, bytesPerComponent, nullptr, 0, 3, intent, sourceFlags, 0);
}

CCodec_IccTransform* CCodec_IccModule::CreateTransformToCmyk(const uint8_t* source, uint32_t sourceSize,
                                                             int32_t components, int32_t bytesPerComponent,
                                                             const uint8_t* destination,
                                                             uint32_t destinationSize, uint32_t intent,
                                                             uint32_t sourceFlags,
                                                             uint32_t destinationFlags) {
  if (!destination || !destinationSize) return nullptr;
  return PlainTransform(source, sourceSize, components, bytesPerComponent, destination, destinationSize, 4,
                        intent, sourceFlags, destinationFlags);
}

// Meant for records from CreateTransformToSrgb and CreateTransformToCmyk. A record from
// CreateTransform must not come here, since the cache still points to it and the destructor will
// free it.
void CCodec_IccModule::DestroyTransform(CCodec_IccTransform* transform) {
  if (!transform) return;
  if (transform->m_hTransform) cmsDeleteTransform(transform->m_hTransform);
  CoreMemFree(transform);
}

void CCodec_IccModule::TranslateColor(CCodec_IccTransform* transform, const float* source,
                                      float* destination) {
  if (!transform || !transform->m_hTransform || !source || !destination) return;
  const int32_t inCount = transform->m_nSrcComponents;
  const int32_t outCount = transform->m_nDstComponents;
  if (inCount < 1 || inCount > 16 || outCount < 1 || outCount > 16) return;
  double labIn[16];
  uint8_t bytesIn[16];
  // Room for a destination of doubles too.
  alignas(8) uint8_t out[16 * 8] = {};
  if (transform->m_bLab) {
    // Lab values go in unscaled, only widened to double; the other spaces expect components from 0
    // to 1.
    for (int32_t i = 0; i < inCount; ++i) labIn[i] = source[i];
    cmsDoTransform(transform->m_hTransform, labIn, out, 1);
  } else {
    for (int32_t i = 0; i < inCount; ++i) {
      float v = source[i];
      // Written as a negated test so that NaN becomes 0 too. The conversion below drops the
      // fraction: 0.5 gives 127.5 and is stored as 127.
      if (!(v > 0.0f)) v = 0.0f;
      if (v > 1.0f) v = 1.0f;
      bytesIn[i] = uint8_t(v * 255.0f);
    }
    cmsDoTransform(transform->m_hTransform, bytesIn, out, 1);
  }
  if (outCount == 3) {
    // Three components are taken as blue-green-red and turned round: the bytes 0, 128, 255 become
    // 1.0, about 0.5 and 0.0.
    destination[0] = out[2] / 255.0f;
    destination[1] = out[1] / 255.0f;
    destination[2] = out[0] / 255.0f;
  } else {
    for (int32_t i = 0; i < outCount; ++i) destination[i] = out[i] / 255.0f;
  }
}

void CCodec_IccModule::TranslateScanline(CCodec_IccTransform* transform, uint8_t* destination,
                                         const uint8_t* source, int32_t pixels) {
  if (!transform || !transform->m_hTransform || !destination || !source || pixels <= 0) return;
  // Nothing is converted or checked on the way, so both buffers must have the layout chosen when
  // the transform was made and hold the given number of pixels, not bytes.
  cmsDoTransform(transform->m_hTransform, source, destination, cmsUInt32Number(pixels));
}
