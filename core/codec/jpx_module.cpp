#include "core/codec/jpx_module.h"

#include <cstdio>
#include <cstring>

#include "core/codec/icc_module.h"
#include "core/codec/jpx/jpx_decoder.h"
#include "core/runtime/memory_manager.h"

namespace {

const uint32_t kStripeRows = 500;

}  // namespace

struct CCodec_JpxContext {
  JpxDecoder* m_pDecoder;
  const uint8_t* m_pData;
  uint32_t m_Size;
  int32_t m_LastResult;
  char m_Message[160];
  uint32_t m_Scale;
  uint32_t m_Width, m_Height;
  uint32_t m_Channels;       // channels the decoder delivers
  uint32_t m_OutComponents;  // bytes per output pixel
  int32_t m_ColorSpace;      // without the palette's + 1
  int32_t m_CallerFixes;
  uint32_t m_Bits[256];  // per channel, up to 256
  uint32_t m_Signed[256];
  uint32_t m_ChannelWidth[256], m_ChannelHeight[256];  // sub-sampled channels are enlarged
  int32_t m_Slot[256];                                 // output component of a channel, or -1
  uint8_t m_Offsets[256];
  uint8_t* m_pDestination;
  int32_t m_Pitch;
  int32_t m_Translate;
  uint32_t m_NextRow;
  int32_t m_ConvertYcc;            // rows are written as Y, Cb, Cr and turned into RGB afterwards
  float m_Resolution[2];           // capture resolution, x and y per inch (0: none)
  CCodec_IccModule* m_pIccModule;  // private, for the profile's transform
  CCodec_IccTransform* m_pTransform;
  uint8_t* m_pLine;           // two rows of m_Width x 4 bytes for the ICC transform
  const JpxChannel* m_pList;  // the decoder's channel list
  int32_t* m_pSamples;        // a delivered row unpacked, m_SampleCapacity samples
  uint32_t m_SampleCapacity;
};

namespace {

void* Alloc(uint64_t size, void*) {
  return CoreMemAlloc(size, 1);
}
int32_t Release(void* block, void*) {
  CoreMemFree(block, 0);
  return 0;
}
uint32_t Read(void* destination, uint32_t offset, uint32_t size, void* user) {
  auto* c = static_cast<CCodec_JpxContext*>(user);
  if (offset >= c->m_Size) return 0;
  const uint32_t n = size < c->m_Size - offset ? size : c->m_Size - offset;
  memcpy(destination, c->m_pData + offset, n);
  return n;
}

// Samples of any depth to 8 bits; the largest value of 2 to 7 bits becomes 255.
inline uint8_t To8(int32_t v, uint32_t bits, uint32_t isSigned) {
  int64_t u = v;
  if (isSigned) u += int64_t(1) << (bits - 1);
  if (u < 0) u = 0;
  const int64_t max = (int64_t(1) << bits) - 1;
  if (u > max) u = max;
  if (bits == 8) return static_cast<uint8_t>(u);
  if (bits > 8) return static_cast<uint8_t>(u >> (bits - 8));
  return static_cast<uint8_t>((u * 255 + max / 2) / max);
}

// First output sample of channel sample i when n channel samples span size output samples.
inline uint32_t Spread(uint64_t i, uint32_t n, uint32_t size) {
  return static_cast<uint32_t>((i * size + n - 1) / n);
}

int32_t Row(const void* samples, uint16_t channel, uint32_t row, uint32_t column, uint32_t count,
            void* user) {
  auto* c = static_cast<CCodec_JpxContext*>(user);
  if (channel >= c->m_Channels || channel >= 256) return 0;
  const int32_t slot = c->m_Slot[channel];
  if (slot < 0) return 0;  // opacity and channels beyond the colours are not drawn
  const uint32_t w = c->m_ChannelWidth[channel], h = c->m_ChannelHeight[channel];
  if (!w || !h) return 0;
  // The stripe's first row in this channel's rows, as the decoder maps the region onto it.
  const uint64_t y = Spread(c->m_NextRow, c->m_Height, h) + uint64_t(row);
  if (y >= h || uint64_t(column) + count > w) return JpxErrInternal;
  const uint32_t bits = c->m_Bits[channel], sgn = c->m_Signed[channel];
  const uint32_t step = c->m_OutComponents;
  // The common case, unsigned 8-bit samples of a full-size channel, goes straight in.
  if (bits == 8 && !sgn && w == c->m_Width && h == c->m_Height) {
    const uint8_t* in = static_cast<const uint8_t*>(samples);
    uint8_t* out = c->m_pDestination + static_cast<int64_t>(y) * c->m_Pitch + c->m_Offsets[slot] +
                   static_cast<uint64_t>(column) * step;
    for (uint32_t i = 0; i < count; ++i) out[uint64_t(i) * step] = in[i];
    return 0;
  }
  // The decoder packs samples of up to 8 bits in a byte and up to 16 in two (little-endian here).
  const uint32_t bytes = bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
  int32_t* s = c->m_pSamples;
  if (count > c->m_SampleCapacity) return JpxErrInternal;
  const uint8_t* packed = static_cast<const uint8_t*>(samples);
  for (uint32_t i = 0; i < count; ++i) {
    if (bytes == 1) {
      s[i] = sgn ? static_cast<int8_t>(packed[i]) : packed[i];
    } else if (bytes == 2) {
      const uint16_t v = static_cast<uint16_t>(packed[2 * i] | packed[2 * i + 1] << 8);
      s[i] = sgn ? static_cast<int16_t>(v) : v;
    } else {
      s[i] = static_cast<int32_t>(uint32_t(packed[4 * i]) | uint32_t(packed[4 * i + 1]) << 8 |
                                  uint32_t(packed[4 * i + 2]) << 16 | uint32_t(packed[4 * i + 3]) << 24);
    }
  }
  // A channel smaller than the image (sub-sampled chroma) covers several output samples each.
  const uint32_t yEnd = Spread(y + 1, h, c->m_Height);
  for (uint32_t oy = Spread(y, h, c->m_Height); oy < yEnd && oy < c->m_Height; ++oy) {
    uint8_t* out = c->m_pDestination + static_cast<int64_t>(oy) * c->m_Pitch + c->m_Offsets[slot];
    if (w == c->m_Width) {
      for (uint32_t i = 0; i < count; ++i) out[(column + i) * step] = To8(s[i], bits, sgn);
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t v = To8(s[i], bits, sgn);
      const uint32_t xEnd = Spread(uint64_t(column) + i + 1, w, c->m_Width);
      for (uint32_t ox = Spread(uint64_t(column) + i, w, c->m_Width); ox < xEnd && ox < c->m_Width; ++ox)
        out[uint64_t(ox) * step] = v;
    }
  }
  return 0;
}

// Output component of each channel: a colour channel goes to its association's place (when the
// caller does not fix the colour space), opacity is left out, and every other channel takes the
// next free place in channel order.
void AssignSlots(CCodec_JpxContext* c) {
  bool taken[256] = {};
  const uint32_t outputs = c->m_OutComponents;
  for (uint32_t ch = 0; ch < c->m_Channels; ++ch) {
    c->m_Slot[ch] = -1;
    const JpxChannel& k = c->m_pList[ch];
    if (c->m_CallerFixes || k.m_Type != 0 || k.m_Association < 1 || k.m_Association > outputs) continue;
    if (!taken[k.m_Association - 1]) {
      c->m_Slot[ch] = static_cast<int32_t>(k.m_Association - 1);
      taken[k.m_Association - 1] = true;
    }
  }
  uint32_t next = 0;
  for (uint32_t ch = 0; ch < c->m_Channels; ++ch) {
    const JpxChannel& k = c->m_pList[ch];
    if (c->m_Slot[ch] >= 0 || (!c->m_CallerFixes && (k.m_Type == 1 || k.m_Type == 2))) continue;
    while (next < outputs && taken[next]) ++next;
    if (next >= outputs) break;
    c->m_Slot[ch] = static_cast<int32_t>(next);
    taken[next] = true;
  }
}

void Fail(CCodec_JpxContext* c, int32_t rc, const char* text) {
  c->m_LastResult = rc;
  snprintf(c->m_Message, sizeof(c->m_Message), text, static_cast<long>(rc));
}

// Colour conversions of rows already written to the destination as 8-bit samples.
void ConvertRows(CCodec_JpxContext* c, uint32_t from, uint32_t to) {
  const uint8_t* o = c->m_Offsets;
  const uint32_t step = c->m_OutComponents;
  for (uint32_t y = from; y < to; ++y) {
    uint8_t* row = c->m_pDestination + static_cast<int64_t>(y) * c->m_Pitch;
    if (c->m_pTransform) {
      // The transform takes the channels in file order and gives blue, green, red.
      uint8_t* src = c->m_pLine;
      uint8_t* dst = c->m_pLine + static_cast<uint64_t>(c->m_Width) * 4;
      for (uint32_t x = 0; x < c->m_Width; ++x)
        for (uint32_t k = 0; k < step; ++k) src[x * step + k] = row[x * step + o[k]];
      c->m_pIccModule->TranslateScanline(c->m_pTransform, dst, src, static_cast<int32_t>(c->m_Width));
      if (step == 1) {
        // A grey profile's greys come out neutral in sRGB: any one of the three is the grey.
        for (uint32_t x = 0; x < c->m_Width; ++x) row[x + o[0]] = dst[x * 3 + 1];
        continue;
      }
      for (uint32_t x = 0; x < c->m_Width; ++x)
        for (uint32_t k = 0; k < 3; ++k) row[x * step + o[k]] = dst[x * 3 + 2 - k];
    } else if (c->m_ConvertYcc) {
      for (uint32_t x = 0; x < c->m_Width; ++x) {
        uint8_t* p = row + x * step;
        const double yy = p[o[0]], cb = p[o[1]] - 128.0, cr = p[o[2]] - 128.0;
        const double rgb[3] = {yy + 1.402 * cr, yy - 0.34413 * cb - 0.71414 * cr, yy + 1.772 * cb};
        for (int k = 0; k < 3; ++k) {
          const double v = rgb[k] + 0.5;
          p[o[k]] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
      }
    }
  }
}

// ICC colour spaces take the space of the profile; RGB profiles get a transform to sRGB.
bool PrepareIcc(CCodec_JpxContext* c) {
  const uint8_t* profile = nullptr;
  uint32_t length = 0;
  int32_t usable = 0, restricted = 0;
  uint32_t channels = 0, space = 0;
  int32_t rc = JpxGetIccProfile(c->m_pDecoder, &profile, &length);
  if (rc == 0) rc = JpxProbeIccProfile(profile, length, &usable, &restricted, &channels, &space);
  if (rc) {
    Fail(c, rc, "Internal library error (%ld).\n");
    return false;
  }
  switch (space) {
    case 0x434D594B:  // 'CMYK'
      c->m_ColorSpace = JpxColourCmyk;
      break;
    case 0x47524159:  // 'GRAY'
    case 0x59436272:  // 'YCbr'
      c->m_ColorSpace = JpxColourGrey;
      break;
    case 0x4C616220:  // 'Lab '
      c->m_ColorSpace = JpxColourLab;
      break;
    case 0x52474220:  // 'RGB '
      c->m_ColorSpace = JpxColourSrgb;
      break;
    default:
      Fail(c, 0, "Image is based on an ICC colorspace which is not supported by qvcore\n");
      return false;
  }
  // A grey profile's tone curve is applied too: its greys go to sRGB's.
  const bool grey = space == 0x47524159;
  if (c->m_ColorSpace != JpxColourSrgb && !grey) {
    // CMYK has no destination profile to go to, and the other spaces have no transform here.
    if (c->m_ColorSpace != JpxColourCmyk)
      Fail(c, 0, "Image is based on an ICC colorspace which is not supported by qvcore yet\n");
    return true;
  }
  if (c->m_Channels < (grey ? 1u : 3u)) return true;
  c->m_pIccModule = new CCodec_IccModule;
  if (!c->m_pIccModule) {
    Fail(c, JpxErrNoMemory, "Internal library error (%ld).\n");
    return false;
  }
  c->m_pTransform = c->m_pIccModule->CreateTransformToSrgb(profile, length, grey ? 1 : 3, 1, 0, 0);
  return true;
}

}  // namespace

void CCodec_JpxModule::SetOutputSize(int32_t width, int32_t height) {
  m_OutputWidth = static_cast<uint32_t>(width < 0 ? -static_cast<int64_t>(width) : width);
  m_OutputHeight = static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height);
}

CCodec_JpxContext* CCodec_JpxModule::CreateDecoder(const uint8_t* data, uint32_t size, int32_t callerFixes) {
  if (!data || !size) return nullptr;
  auto* c = static_cast<CCodec_JpxContext*>(CoreMemAlloc(sizeof(CCodec_JpxContext), 1));
  if (!c) return nullptr;
  memset(c, 0, sizeof(*c));
  c->m_pData = data;
  c->m_Size = size;
  c->m_Scale = 1;
  c->m_CallerFixes = callerFixes;
  int32_t rc = JpxOpen(&c->m_pDecoder, Alloc, nullptr, Release, nullptr, Read, c);
  // Every sample through the 32-bit number path: the 16-bit one trades precision for memory.
  if (rc == 0) rc = JpxSetParam(c->m_pDecoder, JpxParamForce32Bit, 1);
  if (rc) {
    Fail(c, rc,
         rc == JpxErrUnsupported ? "File contains as yet unsupported JPEG 2000 features.\n"
                                 : "Internal library error (%ld).\n");
    DestroyDecoder(c);
    return nullptr;
  }
  uint64_t v = 0;
  JpxGetParam(c->m_pDecoder, JpxParamOutputWidth, &v, 0, 0);
  const uint64_t fullWidth = v;
  JpxGetParam(c->m_pDecoder, JpxParamOutputHeight, &v, 0, 0);
  const uint64_t fullHeight = v;
  // Large images asked for at a smaller size skip resolution levels.
  if (m_OutputWidth && m_OutputHeight && fullWidth * fullHeight >= 90001) {
    uint64_t ratio = fullWidth / m_OutputWidth < fullHeight / m_OutputHeight ? fullWidth / m_OutputWidth
                                                                             : fullHeight / m_OutputHeight;
    uint32_t factor = 1;
    while (factor < (1u << 31) && uint64_t(factor) * 2 <= ratio) factor *= 2;
    if (factor > 1 && JpxSetParam(c->m_pDecoder, JpxParamDownScale, factor) == 0) c->m_Scale = factor;
  }
  JpxGetParam(c->m_pDecoder, JpxParamColourSpace, &v, 0, -1);
  c->m_ColorSpace = static_cast<int32_t>(v) / 10 * 10;
  const JpxChannel* list = nullptr;
  uint32_t channels = 0;
  JpxGetChannels(c->m_pDecoder, &list, &channels);
  JpxGetParam(c->m_pDecoder, JpxParamOutputWidth, &v, 0, 0);
  c->m_Width = static_cast<uint32_t>(v);
  JpxGetParam(c->m_pDecoder, JpxParamOutputHeight, &v, 0, 0);
  c->m_Height = static_cast<uint32_t>(v);
  // Every channel is decoded; sub-sampled ones are enlarged to channel 0's size as they arrive.
  uint32_t decoded = 0;
  bool differ = false;
  for (; decoded < channels && decoded < 256; ++decoded) {
    uint64_t w = 0, h = 0, bits = 0, sgn = 0;
    if (JpxGetParam(c->m_pDecoder, JpxParamOutputWidth, &w, 0, static_cast<int16_t>(decoded)) ||
        JpxGetParam(c->m_pDecoder, JpxParamOutputHeight, &h, 0, static_cast<int16_t>(decoded)) ||
        JpxGetParam(c->m_pDecoder, JpxParamPrecision, &bits, 0, static_cast<int16_t>(decoded)) ||
        JpxGetParam(c->m_pDecoder, JpxParamSigned, &sgn, 0, static_cast<int16_t>(decoded)))
      break;
    if (w != c->m_Width || h != c->m_Height || bits != c->m_Bits[0]) differ = decoded > 0;
    c->m_ChannelWidth[decoded] = static_cast<uint32_t>(w);
    c->m_ChannelHeight[decoded] = static_cast<uint32_t>(h);
    c->m_Bits[decoded] = static_cast<uint32_t>(bits);
    c->m_Signed[decoded] = static_cast<uint32_t>(sgn);
  }
  if (differ) printf("Warning: File contains channels with different dimensions and/or bit-depths.\n");
  // Channels are enlarged to channel 0's size, never reduced: a channel larger than the image
  // would be decoded whole only to be thinned out, work a few header bytes can make enormous.
  for (uint32_t ch = 1; ch < decoded; ++ch)
    if (c->m_ChannelWidth[ch] > c->m_Width || c->m_ChannelHeight[ch] > c->m_Height) {
      Fail(c, JpxErrUnsupported, "File contains as yet unsupported JPEG 2000 features.\n");
      DestroyDecoder(c);
      return nullptr;
    }
  c->m_Channels = decoded;
  // Colour channels go where their association says; the others keep their order.
  for (uint32_t ch = 0; ch < decoded; ++ch) c->m_Slot[ch] = -1;
  c->m_pList = list;
  // One channel is grey, but a grey ICC profile is still applied to it below.
  const bool icc = c->m_ColorSpace == JpxColourIcc;
  if (c->m_Channels == 1) {
    c->m_ColorSpace = JpxColourGrey;
    // A bilevel image comes out as 0 and 255, an 8-bit grey image.
    if (JpxSetParam(c->m_pDecoder, JpxParamBilevelAsGrey, 1) == 0 && c->m_Bits[0] == 1 && !c->m_Signed[0]) {
      c->m_Bits[0] = 8;
      snprintf(c->m_Message, sizeof(c->m_Message),
               "Warning: Decoding 1 bit per sample data as 8 bits per sample.\n");
    }
  }
  if (icc && !callerFixes && !PrepareIcc(c)) {
    DestroyDecoder(c);
    return nullptr;
  }
  switch (c->m_ColorSpace) {
    case JpxColourGrey:
      c->m_OutComponents = 1;
      break;
    case JpxColourSrgb:
    case JpxColourSycc:
    case JpxColourLab:
      c->m_OutComponents = 3;
      break;
    case JpxColourCmyk:
      c->m_OutComponents = 4;
      break;
    case JpxColourIcc:
      c->m_OutComponents = c->m_Channels >= 4 ? 4 : (c->m_Channels >= 3 ? 3 : 1);
      break;
    default:
      Fail(c, 0, "Invalid internal color space.\n");
      DestroyDecoder(c);
      return nullptr;
  }
  if (callerFixes) c->m_OutComponents = c->m_Channels;
  if (c->m_OutComponents == 0 || c->m_OutComponents > c->m_Channels || c->m_OutComponents > 255) {
    DestroyDecoder(c);
    return nullptr;
  }
  uint32_t vertical = 0, horizontal = 0;
  rc = JpxGetResolution(c->m_pDecoder, &vertical, &horizontal, nullptr, 0, 0);
  if (rc)
    Fail(c, rc, "Internal library error (%ld) while read resolution.\n");
  else {
    c->m_Resolution[0] = static_cast<float>(horizontal);
    c->m_Resolution[1] = static_cast<float>(vertical);
  }
  return c;
}

int32_t CCodec_JpxModule::GetImageInfo(CCodec_JpxContext* c, uint32_t* width, uint32_t* height,
                                       uint32_t* components, uint32_t* colorComponents, float* resolution) {
  if (!c) return 0;
  if (width) *width = c->m_Width;
  if (height) *height = c->m_Height;
  if (components) *components = c->m_Channels;
  if (colorComponents) *colorComponents = c->m_OutComponents;
  if (resolution) {
    resolution[0] = c->m_Resolution[0];
    resolution[1] = c->m_Resolution[1];
  }
  return c->m_OutComponents > 0;
}

uint32_t CCodec_JpxModule::GetScaleFactor(CCodec_JpxContext* c) {
  return c ? c->m_Scale : 1;
}

int32_t CCodec_JpxModule::StartDecode(CCodec_JpxContext* c, uint8_t* destination, int32_t pitch,
                                      int32_t translateColor, const uint8_t* offsets) {
  if (!c || !destination || pitch <= 0 ||
      static_cast<uint64_t>(pitch) < static_cast<uint64_t>(c->m_Width) * c->m_OutComponents)
    return 0;
  c->m_pDestination = destination;
  c->m_Pitch = pitch;
  c->m_Translate = translateColor;
  c->m_NextRow = 0;
  for (uint32_t i = 0; i < c->m_OutComponents; ++i)
    c->m_Offsets[i] = offsets ? offsets[i] : static_cast<uint8_t>(i);
  AssignSlots(c);
  c->m_ConvertYcc =
      c->m_ColorSpace == JpxColourSycc && translateColor && c->m_Channels >= 3 && !c->m_CallerFixes;
  if (c->m_pTransform && !c->m_pLine) {
    c->m_pLine = static_cast<uint8_t*>(CoreMemAllocArray(c->m_Width, 8, 1));
    if (!c->m_pLine) return 0;
  }
  for (uint32_t i = 0; i < c->m_Channels; ++i)
    if (c->m_Signed[i]) {
      printf("Warning: Signed data being shifted to create unsigned data.\n");
      break;
    }
  // A row segment is never wider than the widest channel, which the image's width bounds.
  if (!c->m_pSamples) {
    c->m_SampleCapacity = c->m_Width;
    for (uint32_t ch = 0; ch < c->m_Channels; ++ch)
      if (c->m_ChannelWidth[ch] > c->m_SampleCapacity) c->m_SampleCapacity = c->m_ChannelWidth[ch];
    c->m_pSamples =
        static_cast<int32_t*>(CoreMemAllocArray(c->m_SampleCapacity ? c->m_SampleCapacity : 1, 4, 1));
    if (!c->m_pSamples) return 0;
  }
  int32_t rc = JpxSetParam(c->m_pDecoder, JpxParamByteOrder, 0);
  if (rc == 0) rc = JpxSetParam(c->m_pDecoder, JpxParamRowCallback, reinterpret_cast<uintptr_t>(&Row));
  if (rc == 0) rc = JpxSetParam(c->m_pDecoder, JpxParamRowCallbackData, reinterpret_cast<uintptr_t>(c));
  if (rc) {
    Fail(c, rc, "Internal library error (%ld).\n");
    return 0;
  }
  return 1;
}

int32_t CCodec_JpxModule::ContinueDecode(CCodec_JpxContext* c, IQV_PauseMonitor* pause) {
  if (!c || !c->m_pDestination) return 4;
  while (c->m_NextRow < c->m_Height) {
    uint32_t end = pause ? c->m_NextRow + kStripeRows : c->m_Height;
    if (end > c->m_Height) end = c->m_Height;
    const uint32_t region[4] = {0, c->m_Width, c->m_NextRow, end};
    const int32_t rc = JpxDecodeRegion(c->m_pDecoder, region);
    if (rc) {
      Fail(c, rc, "Internal library error during decompress region (%ld).\n");
      return 4;
    }
    ConvertRows(c, c->m_NextRow, end);
    c->m_NextRow = end;
    if (c->m_NextRow < c->m_Height && pause && pause->ShouldPauseNow()) return 1;
  }
  return 5;
}

int32_t CCodec_JpxModule::Decode(CCodec_JpxContext* c, uint8_t* destination, int32_t pitch,
                                 int32_t translateColor, const uint8_t* offsets) {
  if (!StartDecode(c, destination, pitch, translateColor, offsets)) return 0;
  return ContinueDecode(c, nullptr) == 5;
}

void CCodec_JpxModule::DestroyDecoder(CCodec_JpxContext* c) {
  if (!c) return;
  if (c->m_pDecoder) JpxClose(c->m_pDecoder);
  if (c->m_pIccModule) {
    c->m_pIccModule->DestroyTransform(c->m_pTransform);
    delete c->m_pIccModule;
  }
  CoreMemFree(c->m_pLine);
  CoreMemFree(c->m_pSamples);
  CoreMemFree(c);
}
