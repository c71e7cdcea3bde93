#include "core/codec/jpx/jpx_decoder.h"

#include "core/codec/jpx/jpx_internal.h"

namespace {

const uint32_t kMagic = 67890;
const uint32_t kChunk = 10240;

void* NoAlloc(uint64_t, void*) {
  return nullptr;
}
int32_t NoFree(void*, void*) {
  return 0;
}

bool IsBilevelGrey(const JpxDecoder* d, uint32_t component) {
  const JpxComponentInfo& ci = d->m_pComponents[component];
  return d->m_BilevelAsGrey && ci.m_Precision == 1 && !ci.m_Signed;
}

bool Live(JpxDecoder* d) {
  return d && d->m_Magic == kMagic;
}

// Output channel -> code-stream component (and palette column, or -1).
int32_t ChannelComponent(JpxDecoder* d, uint32_t channel, int32_t* column) {
  *column = -1;
  if (channel >= d->m_ChannelCount) return -1;
  *column = d->m_pChannelColumn[channel];
  return d->m_pChannelComponent[channel];
}

uint32_t ChannelCount(JpxDecoder* d) {
  return d->m_ChannelCount;
}

// Colours of the colour space: what the channel definitions' associations count up to.
uint32_t ColourCount(JpxDecoder* d) {
  switch (d->m_ColourSpace) {
    case JpxColourGrey:
      return 1;
    case JpxColourSrgb:
    case JpxColourSycc:
    case JpxColourLab:
      return 3;
    case JpxColourCmyk:
      return 4;
    case JpxColourIcc: {
      int32_t usable = 0, restricted = 0;
      uint32_t channels = 0;
      if (d->m_pIcc && JpxProbeIccProfile(d->m_pIcc, d->m_IccLength, &usable, &restricted, &channels) == 0)
        return channels;
      return 0;
    }
    default:
      return 0;
  }
}

struct ChannelBuilder {
  JpxDecoder* d;
  uint32_t capacity;
  uint8_t* used;  // per component: already has a channel
  bool Add(uint32_t component, int32_t column, uint32_t type, uint32_t association) {
    if (d->m_ChannelCount >= capacity || component >= d->Csiz) return false;
    const uint32_t i = d->m_ChannelCount++;
    d->m_pChannelComponent[i] = static_cast<uint16_t>(component);
    d->m_pChannelColumn[i] = static_cast<int16_t>(column);
    d->m_pChannels[i].m_Type = type;
    d->m_pChannels[i].m_Association = association;
    used[component] = 1;
    return true;
  }
};

// The first cdef entry of a type (0 colour; 1 for either opacity) and association, or -1.
int32_t FindDefinition(JpxDecoder* d, bool opacity, uint32_t association) {
  for (uint32_t i = 0; i < d->m_CdefCount; ++i) {
    const uint32_t type = d->m_pCdef[3 * i + 1];
    if ((opacity ? (type == 1 || type == 2) : type == 0) && d->m_pCdef[3 * i + 2] == association)
      return static_cast<int32_t>(i);
  }
  return -1;
}

// The channel list from the component mapping, palette and channel definitions (ISO/IEC 15444-1
// I.5.3): colours in association order, then opacities, then whatever is left. With a palette its
// columns come first, each once, in the order the definitions give their colours.
int32_t ResolveChannels(JpxDecoder* d) {
  JpxMemory* m = &d->m_Memory;
  JpxPalette* pal = d->m_pPalette;
  if (pal && !d->m_CmapCount) {
    // A palette without a mapping maps every column from component 0.
    d->m_pCmapComponent = m->AllocArray<uint16_t>(pal->m_Columns);
    d->m_pCmapType = m->AllocArray<uint8_t>(pal->m_Columns);
    d->m_pCmapColumn = m->AllocArray<uint8_t>(pal->m_Columns);
    if (!d->m_pCmapComponent || !d->m_pCmapType || !d->m_pCmapColumn) return JpxErrNoMemory;
    for (uint32_t k = 0; k < pal->m_Columns; ++k) {
      d->m_pCmapType[k] = 1;
      d->m_pCmapColumn[k] = static_cast<uint8_t>(k);
    }
    d->m_CmapCount = pal->m_Columns;
  }
  if (d->m_CmapCount && !pal) return JpxErrMappingWithoutPalette;
  // Every mapping entry names a component of the code stream and, through the palette, one of
  // the palette's columns: a file naming others is corrupt, not something to read past.
  for (uint32_t i = 0; i < d->m_CmapCount; ++i) {
    const uint8_t type = d->m_pCmapType[i];
    if (type > 1 || d->m_pCmapComponent[i] >= d->Csiz || (type == 1 && d->m_pCmapColumn[i] >= pal->m_Columns))
      return JpxErrRead;
  }
  const uint32_t capacity = d->Csiz + (pal ? pal->m_Columns - 1u : 0u);
  d->m_pChannels = m->AllocArray<JpxChannel>(capacity);
  d->m_pChannelComponent = m->AllocArray<uint16_t>(capacity);
  d->m_pChannelColumn = m->AllocArray<int16_t>(capacity);
  uint8_t* used = m->AllocArray<uint8_t>(d->Csiz);
  uint8_t* taken = pal ? m->AllocArray<uint8_t>(pal->m_Columns) : nullptr;
  int32_t rc = 0;
  if (!d->m_pChannels || !d->m_pChannelComponent || !d->m_pChannelColumn || !used || (pal && !taken))
    rc = JpxErrNoMemory;
  ChannelBuilder b = {d, capacity, used};
  const uint32_t colours = ColourCount(d);
  // Is cmap entry (channel) k a palette column? Its component then.
  auto paletteEntry = [d](uint32_t k) { return k < d->m_CmapCount && d->m_pCmapType[k] == 1; };
  if (rc == 0 && pal) {
    int32_t paletteComponent = -1;
    for (uint32_t k = 0; k < d->m_CmapCount && paletteComponent < 0; ++k)
      if (paletteEntry(k)) paletteComponent = d->m_pCmapComponent[k];
    // A mapping that uses every component directly leaves the palette unused.
    const uint32_t pc = paletteComponent < 0 ? 0 : static_cast<uint32_t>(paletteComponent);
    for (uint32_t i = 0;
         rc == 0 && paletteComponent >= 0 && i < colours && d->m_ChannelCount < pal->m_Columns; ++i) {
      uint32_t k = i;
      if (d->m_CdefCount) {
        const int32_t def = FindDefinition(d, false, i + 1);
        if (def < 0) {
          rc = JpxErrChannelDefinition;
          break;
        }
        k = d->m_pCdef[3 * def];
      }
      if (!paletteEntry(k)) {
        rc = JpxErrChannelMapping;
        break;
      }
      taken[d->m_pCmapColumn[k]] = 1;
      b.Add(pc, d->m_pCmapColumn[k], 0, i + 1);
    }
    for (uint32_t a = 0; rc == 0 && paletteComponent >= 0 && d->m_CdefCount && a <= colours &&
                         d->m_ChannelCount < pal->m_Columns;
         ++a) {
      const int32_t def = FindDefinition(d, true, a);
      if (def < 0 || !paletteEntry(d->m_pCdef[3 * def])) continue;
      const uint32_t column = d->m_pCmapColumn[d->m_pCdef[3 * def]];
      taken[column] = 1;
      b.Add(pc, static_cast<int32_t>(column), d->m_pCdef[3 * def + 1], a);
    }
    for (uint32_t column = 0;
         rc == 0 && paletteComponent >= 0 && column < pal->m_Columns && d->m_ChannelCount < pal->m_Columns;
         ++column)
      if (!taken[column]) b.Add(pc, static_cast<int32_t>(column), 65535, 0);
  }
  // Channels of components used directly: a definition's channel is a component, or through the
  // mapping the component a direct entry names.
  auto direct = [d, &paletteEntry](uint32_t channel, uint32_t* component) {
    if (d->m_CmapCount) {
      if (channel >= d->m_CmapCount || paletteEntry(channel)) return false;
      *component = d->m_pCmapComponent[channel];
      return true;
    }
    *component = channel;
    return channel < d->Csiz;
  };
  for (uint32_t i = 0; rc == 0 && d->m_CdefCount && i < colours; ++i) {
    uint32_t component;
    const int32_t def = FindDefinition(d, false, i + 1);
    if (def >= 0 && direct(d->m_pCdef[3 * def], &component) && !used[component])
      b.Add(component, -1, 0, i + 1);
  }
  for (uint32_t a = 0; rc == 0 && d->m_CdefCount && a <= colours; ++a) {
    uint32_t component;
    const int32_t def = FindDefinition(d, true, a);
    if (def >= 0 && direct(d->m_pCdef[3 * def], &component) && !used[component])
      b.Add(component, -1, d->m_pCdef[3 * def + 1], a);
  }
  for (uint32_t c = 0; rc == 0 && c < d->Csiz; ++c) {
    if (used[c]) continue;
    const uint32_t n = d->m_ChannelCount;
    if (n < colours && !d->m_CdefCount)
      b.Add(c, -1, 0, n + 1);
    else
      b.Add(c, -1, 65535, 0);
  }
  m->Free(used);
  m->Free(taken);
  return rc;
}

// Reduced origin and size of a component.
// A full-resolution coordinate in output samples: divided by the reduction, rounding up, or
// times the enlargement.
inline int64_t Scaled(const JpxDecoder* d, int64_t v) {
  if (d->m_Up != 1) return v * d->m_Up;
  return (v + (int64_t(1) << d->m_Reduce) - 1) >> d->m_Reduce;
}

// Output origin and size of a component.
void ComponentGrid(JpxDecoder* d, uint32_t c, int64_t* x0, int64_t* y0, int64_t* w, int64_t* h) {
  const JpxComponentInfo& ci = d->m_pComponents[c];
  const int32_t cx0 = JpxCeilDiv(d->XOsiz, ci.m_Dx), cy0 = JpxCeilDiv(d->YOsiz, ci.m_Dy);
  const int32_t cx1 = JpxCeilDiv(d->Xsiz, ci.m_Dx), cy1 = JpxCeilDiv(d->Ysiz, ci.m_Dy);
  *x0 = Scaled(d, cx0);
  *y0 = Scaled(d, cy0);
  *w = Scaled(d, cx1) - *x0;
  *h = Scaled(d, cy1) - *y0;
}

// Bytes a delivered sample of the channel takes: 1 up to 8 bits (and for bilevel data asked for
// as grey), 2 up to 16, else 4.
uint32_t SampleBytes(const JpxDecoder* d, uint32_t component, int32_t column) {
  const uint32_t bits =
      column >= 0 ? d->m_pPalette->m_Depth[column] : d->m_pComponents[component].m_Precision;
  if (column < 0 && IsBilevelGrey(d, component)) return 1;
  return bits <= 8 ? 1 : (bits <= 16 ? 2 : 4);
}

bool HostIsBigEndian() {
  const uint16_t probe = 1;
  uint8_t first;
  memcpy(&first, &probe, 1);
  return first == 0;
}

// Packs samples into 1, 2 or 4 bytes each (two's complement, the low bytes), in the byte order
// asked for.
const void* Pack(const JpxDecoder* d, const int32_t* samples, uint32_t count, uint32_t bytes, uint8_t* out) {
  const bool swap = d->m_ByteOrder != (HostIsBigEndian() ? 1 : 0);
  if (bytes == 1) {
    for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(samples[i]);
  } else if (bytes == 2) {
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t v = static_cast<uint16_t>(samples[i]);
      if (swap) v = static_cast<uint16_t>(v << 8 | v >> 8);
      memcpy(out + 2 * i, &v, 2);
    }
  } else {
    if (!swap) return samples;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t v = static_cast<uint32_t>(samples[i]);
      const uint32_t w = v << 24 | (v & 0xFF00) << 8 | (v >> 8 & 0xFF00) | v >> 24;
      memcpy(out + 4 * i, &w, 4);
    }
  }
  return out;
}

// One row of a tile-component enlarged U times from its kept rows: sub-row t between prev and
// cur (cur null: prev alone), output columns first .. first + count of the tile-component.
void Enlarge(const int32_t* prev, const int32_t* cur, int32_t width, uint32_t up, uint32_t t, int64_t first,
             uint32_t count, int32_t* out) {
  auto at = [&](int64_t q) {
    const int64_t a = prev[q];
    return cur ? a + (int64_t(cur[q]) - a) * t / up : a;
  };
  for (uint32_t n = 0; n < count; ++n) {
    const int64_t j = first + n, q = j / up, step = j % up;
    const int64_t a = at(q);
    out[n] = static_cast<int32_t>(q + 1 < width ? a + (at(q + 1) - a) * step / up : a);
  }
}

// Samples as the caller sees them: palette entries for a palette column, 0 and 255 for a bilevel
// component asked for as grey, the samples themselves otherwise.
const int32_t* Deliverable(JpxDecoder* d, int32_t column, uint32_t component, const int32_t* src,
                           uint32_t count, int32_t* buffer) {
  if (column >= 0) {
    const JpxPalette* pal = d->m_pPalette;
    for (uint32_t n = 0; n < count; ++n) {
      int32_t index = src[n];
      if (index < 0) index = 0;
      if (index >= pal->m_Entries) index = pal->m_Entries - 1;
      buffer[n] = pal->m_pValues[index * pal->m_Columns + column];
    }
    return buffer;
  }
  if (IsBilevelGrey(d, component)) {
    for (uint32_t n = 0; n < count; ++n) buffer[n] = src[n] ? 255 : 0;
    return buffer;
  }
  return src;
}

// One kept row into the output row being averaged (acc, count samples from output column
// first): output column j takes the kept samples k with k * outWidth / width = j; each row's
// mean joins a running mean of the group's rows. Palette indices are picked, not averaged: the
// last of a column's samples in the group's first row.
void Average(JpxDecoder* d, int32_t column, uint32_t component, const int32_t* row, int32_t width,
             int32_t outWidth, int32_t first, uint32_t count, uint32_t inGroup, int32_t* acc) {
  const bool grey = column < 0 && IsBilevelGrey(d, component);
  const int64_t end = int64_t(first) + count;
  int64_t k = (int64_t(first) * width + outWidth - 1) / outWidth;
  for (int64_t j = first; j < end; ++j) {
    int64_t sum = 0, n = 0, last = 0;
    for (; k < width && k * outWidth / width == j; ++k, ++n) {
      last = grey ? (row[k] ? 255 : 0) : row[k];
      sum += last;
    }
    int32_t* out = &acc[j - first];
    if (column >= 0) {
      *out = static_cast<int32_t>(last);
    } else {
      const int64_t mean = n ? sum / n : 0;
      *out = inGroup ? static_cast<int32_t>((mean + int64_t(*out) * inGroup) / (inGroup + 1))
                     : static_cast<int32_t>(mean);
    }
  }
}

void FreeAll(JpxDecoder* d) {
  JpxMemory* m = &d->m_Memory;
  if (d->m_pTiles) {
    for (uint32_t i = 0; i < d->m_TileCount; ++i) {
      JpxTile* t = &d->m_pTiles[i];
      JpxReleaseTile(d, t);
      m->Free(t->m_pComponents);
      m->Free(t->m_pPocs);
      m->Free(t->m_pParts);
      m->Free(t->m_pHeaders);
    }
  }
  m->Free(d->m_pTlm);
  m->Free(d->m_pTiles);
  m->Free(d->m_MainTile.m_pPocs);
  m->Free(d->m_pPpm);
  m->Free(d->m_pComponents);
  m->Free(d->m_pMainStyles);
  m->Free(d->m_pIcc);
  if (d->m_pPalette) m->Free(d->m_pPalette->m_pValues);
  m->Free(d->m_pPalette);
  m->Free(d->m_pCmapComponent);
  m->Free(d->m_pCmapType);
  m->Free(d->m_pCmapColumn);
  m->Free(d->m_pCdef);
  m->Free(d->m_pChannels);
  m->Free(d->m_pChannelComponent);
  m->Free(d->m_pChannelColumn);
  m->Free(d->m_pRowBuffer);
  m->Free(d->m_pInput);
}

}  // namespace

int32_t JpxOpen(JpxDecoder** out, JpxAllocFunc alloc, void* allocUser, JpxFreeFunc release, void* freeUser,
                JpxReadFunc read, void* readUser) {
  if (!out) return JpxErrNullArgument;
  *out = nullptr;
  if (!read) return JpxErrNoReader;
  JpxMemory memory = {alloc ? alloc : NoAlloc, alloc ? allocUser : nullptr, release ? release : NoFree,
                      release ? freeUser : nullptr};
  JpxDecoder* d = static_cast<JpxDecoder*>(memory.Alloc(sizeof(JpxDecoder)));
  if (!d) return JpxErrNoMemory;
  d->m_Memory = memory;
  d->m_Read = read;
  d->m_ReadUser = readUser;
  d->m_Up = 1;
  d->m_ByteOrder = HostIsBigEndian() ? 1 : 0;
  // The whole input, chunk by chunk until the source runs dry.
  uint32_t capacity = 0;
  for (;;) {
    if (d->m_InputSize + kChunk > capacity) {
      const uint64_t grown = capacity ? uint64_t(capacity) * 2 : 4 * kChunk;
      if (grown > 0xFFFFFFF0u) break;
      uint8_t* bigger = static_cast<uint8_t*>(d->m_Memory.Alloc(grown));
      if (!bigger) {
        FreeAll(d);
        d->m_Memory.Free(d);
        return JpxErrNoMemory;
      }
      if (d->m_InputSize) memcpy(bigger, d->m_pInput, d->m_InputSize);
      d->m_Memory.Free(d->m_pInput);
      d->m_pInput = bigger;
      capacity = static_cast<uint32_t>(grown);
    }
    const uint32_t got = read(d->m_pInput + d->m_InputSize, d->m_InputSize, kChunk, readUser);
    if (got > kChunk) break;
    d->m_InputSize += got;
    if (got < kChunk) break;
  }
  int32_t rc = JpxProbeComponents(d);
  if (rc > 0) {
    d->m_ProbedComponents = static_cast<uint32_t>(rc);
    rc = JpxReadBoxes(d);
  }
  if (rc == 0) rc = JpxReadMainHeader(d);
  if (rc == 0) {
    if (d->m_FileKind == 0 || d->m_ColourSpace == 0) {
      bool mct = d->m_MainTile.m_Mct;
      for (uint32_t i = 0; i < d->m_TileCount; ++i)
        if (d->m_pTiles[i].m_pComponents && d->m_pTiles[i].m_Mct) mct = true;
      d->m_ColourSpace = mct || d->Csiz >= 3 ? JpxColourSrgb : JpxColourGrey;
      if (d->m_FileKind == 0) d->m_ColourSpace = mct ? JpxColourSrgb : JpxColourGrey;
    }
    rc = ResolveChannels(d);
  }
  if (rc) {
    FreeAll(d);
    d->m_Memory.Free(d);
    return rc;
  }
  d->m_Magic = kMagic;
  *out = d;
  return 0;
}

int32_t JpxClose(JpxDecoder* d) {
  if (!Live(d)) return JpxErrBadHandle;
  d->m_Magic = 0;
  FreeAll(d);
  JpxMemory memory = d->m_Memory;
  memory.Free(d);
  return 0;
}

int32_t JpxSetParam(JpxDecoder* d, int32_t id, uint64_t value) {
  if (!Live(d)) return JpxErrBadHandle;
  switch (id) {
    case JpxParamForce32Bit:
      // It decides the number path: tiles set up on the other one start again.
      if (d->m_Force32 != (value != 0))
        for (uint32_t i = 0; i < d->m_TileCount; ++i) JpxReleaseTile(d, &d->m_pTiles[i]);
      d->m_Force32 = value != 0;
      return 0;
    case JpxParamDownScale: {
      if (value > 1 && (value & (value - 1))) return JpxErrBadValue;
      if (value == 0) return JpxErrBadValue;
      // Beyond 2^32 every output is a sample or none, and the grid arithmetic would overflow.
      if (value > (uint64_t(1) << 32)) return JpxErrScale;
      uint32_t levels = 0;
      while ((uint64_t(1) << levels) < value) ++levels;
      for (uint32_t c = 0; c < d->Csiz; ++c) {
        const JpxComponentInfo& ci = d->m_pComponents[c];
        const int32_t cx0 = JpxCeilDiv(d->XOsiz, ci.m_Dx), cx1 = JpxCeilDiv(d->Xsiz, ci.m_Dx);
        const int32_t cy0 = JpxCeilDiv(d->YOsiz, ci.m_Dy), cy1 = JpxCeilDiv(d->Ysiz, ci.m_Dy);
        if (JpxCeilDivPow2(cx1, levels) == JpxCeilDivPow2(cx0, levels) ||
            JpxCeilDivPow2(cy1, levels) == JpxCeilDivPow2(cy0, levels))
          return JpxErrScale;
      }
      if (levels != d->m_Reduce)
        for (uint32_t i = 0; i < d->m_TileCount; ++i) JpxReleaseTile(d, &d->m_pTiles[i]);
      d->m_Reduce = levels;
      d->m_Up = 1;
      return 0;
    }
    case JpxParamByteOrder:
      if (value > 1) return JpxErrBadValue;
      d->m_ByteOrder = static_cast<uint8_t>(value);
      return 0;
    case JpxParamUpScale: {
      if (value > 32) return JpxErrScale;
      if (value >= 2 && (value & (value - 1))) return JpxErrBadValue;
      // One factor at a time: an enlargement keeps every level.
      if (d->m_Reduce)
        for (uint32_t i = 0; i < d->m_TileCount; ++i) JpxReleaseTile(d, &d->m_pTiles[i]);
      d->m_Reduce = 0;
      d->m_Up = static_cast<uint32_t>(value);
      return 0;
    }
    case JpxParamCacheInput:
      return 0;  // the input is read once at open and held: there is nothing else to cache
    case JpxParamColourSpace:
      if (value != 10 && value != 20 && value != 30 && value != 40 && value != 50 && value != 60)
        return JpxErrBadValue;
      return static_cast<int32_t>(value) == d->m_ColourSpace ? 0 : JpxErrColourSpace;
    case JpxParamBilevelAsGrey:
      // It decides how many levels a reduction drops: tiles set up the other way start again.
      if (d->m_BilevelAsGrey != (value != 0))
        for (uint32_t i = 0; i < d->m_TileCount; ++i) JpxReleaseTile(d, &d->m_pTiles[i]);
      d->m_BilevelAsGrey = value != 0;
      return 0;
    case JpxParamProgressCallback:
      d->m_ProgressCallback = reinterpret_cast<JpxProgressCallback>(static_cast<uintptr_t>(value));
      return 0;
    case JpxParamProgressCallbackData:
      d->m_ProgressUser = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
      return 0;
    case JpxParamRowCallback:
      d->m_RowCallback = reinterpret_cast<JpxRowCallback>(static_cast<uintptr_t>(value));
      return 0;
    case JpxParamRowCallbackData:
      d->m_RowUser = reinterpret_cast<void*>(static_cast<uintptr_t>(value));
      return 0;
    case JpxParamOutputWidth:
    case JpxParamOutputHeight:
    case JpxParamComponentCount:
    case JpxParamPrecision:
    case JpxParamSigned:
    case JpxParamTileWidth:
    case JpxParamTileHeight:
    case JpxParamFileKind:
    case JpxParamImageX1:
    case JpxParamImageY1:
    case JpxParamImageX0:
    case JpxParamImageY0:
    case JpxParamTileX0:
    case JpxParamTileY0:
    case JpxParamPacketMarkers:
    case JpxParamProgression:
    case JpxParamLayerCount:
    case JpxParamGuardBits:
    case JpxParamReversible:
    case JpxParamLevels:
    case JpxParamCodeBlockWidth:
    case JpxParamCodeBlockHeight:
    case JpxParamCodeBlockStyle:
    case JpxParamQuantizationStyle:
      return JpxErrReadOnly;
    case 40:
    case 41:
    case 42:
    case 43:
    case 65:
    case 67:
      return JpxErrUnsupportedParam;
    default:
      return JpxErrUnknownParam;
  }
}

int32_t JpxGetParam(JpxDecoder* d, int32_t id, uint64_t* value, int32_t tile, int16_t channel) {
  if (!Live(d)) return JpxErrBadHandle;
  if (!value) return JpxErrNullArgument;
  *value = 0;
  int32_t column = -1;
  int32_t c = channel >= 0 ? ChannelComponent(d, static_cast<uint32_t>(channel), &column) : 0;
  if (id == JpxParamComponentCount) {
    *value = d->Csiz;
    return 0;
  }
  if (id == JpxParamTileWidth) {
    *value = d->XTsiz;
    return 0;
  }
  if (id == JpxParamTileHeight) {
    *value = d->YTsiz;
    return 0;
  }
  if (id == JpxParamTileCount) {
    *value = d->m_TileCount;
    return 0;
  }
  const uint64_t image[] = {d->Xsiz, d->Ysiz, d->XOsiz, d->YOsiz, d->XTOsiz, d->YTOsiz};
  if (id >= JpxParamImageX1 && id <= JpxParamTileY0) {
    *value = image[id - JpxParamImageX1];
    return 0;
  }
  if (id == JpxParamByteOrder) {
    *value = d->m_ByteOrder;
    return 0;
  }
  if ((id >= 40 && id <= 43) || id == 63 || id == 64 || id == 65 || id == 67) return JpxErrUnsupportedParam;
  if (id == JpxParamFileKind) {
    *value = static_cast<uint64_t>(d->m_FileKind);
    return 0;
  }
  if (id == JpxParamForce32Bit) {
    *value = d->m_Force32;
    return 0;
  }
  if (id == JpxParamColourSpace) {
    *value = static_cast<uint64_t>(d->m_ColourSpace + (d->m_pPalette ? 1 : 0));
    return 0;
  }
  if (id == JpxParamBilevelAsGrey) {
    *value = d->m_BilevelAsGrey;
    return 0;
  }
  if (id == JpxParamProgressCallback) {
    *value = reinterpret_cast<uintptr_t>(d->m_ProgressCallback);
    return 0;
  }
  if (id == JpxParamProgressCallbackData) {
    *value = reinterpret_cast<uintptr_t>(d->m_ProgressUser);
    return 0;
  }
  if (id == JpxParamRowCallback) {
    *value = reinterpret_cast<uintptr_t>(d->m_RowCallback);
    return 0;
  }
  if (id == JpxParamRowCallbackData) {
    *value = reinterpret_cast<uintptr_t>(d->m_RowUser);
    return 0;
  }
  if (c < 0 || c >= d->Csiz) return JpxErrComponentIndex;
  if (tile < 0 || static_cast<uint32_t>(tile) >= d->m_TileCount) return JpxErrTile;
  const JpxTile* t = &d->m_pTiles[tile];
  int64_t x0, y0, w, h;
  ComponentGrid(d, static_cast<uint32_t>(c), &x0, &y0, &w, &h);
  // A tile's coding style once its first tile-part header was read, the main header's before.
  const JpxTile* style = t->m_pComponents ? t : &d->m_MainTile;
  const JpxCodingStyle& cs = t->m_pComponents ? t->m_pComponents[c].m_Style : d->m_pMainStyles[c];
  switch (id) {
    case JpxParamPacketMarkers:
      *value = uint64_t(style->m_Sop) | uint64_t(style->m_Eph) << 1;
      return 0;
    case JpxParamProgression:
      *value = style->m_Order;
      return 0;
    case JpxParamGuardBits:
      *value = cs.m_GuardBits;
      return 0;
    case JpxParamReversible:
      *value = cs.m_Reversible;
      return 0;
    case JpxParamCodeBlockWidth:
      *value = uint64_t(1) << cs.m_XcbExp;
      return 0;
    case JpxParamCodeBlockHeight:
      *value = uint64_t(1) << cs.m_YcbExp;
      return 0;
    case JpxParamCodeBlockStyle:
      *value = cs.m_Style & 0x3F;
      return 0;
    case JpxParamQuantizationStyle:
      *value = cs.m_QuantStyle;
      return 0;
    case JpxParamOutputWidth:
      *value = static_cast<uint64_t>(w);
      return 0;
    case JpxParamOutputHeight:
      *value = static_cast<uint64_t>(h);
      return 0;
    case JpxParamPrecision:
      *value = column >= 0 ? d->m_pPalette->m_Depth[column]
                           : static_cast<uint64_t>(d->m_pComponents[c].m_Precision);
      return 0;
    case JpxParamSigned:
      *value = column >= 0 ? d->m_pPalette->m_Signed[column] : d->m_pComponents[c].m_Signed;
      return 0;
    case JpxParamLayerCount:
      *value = style->m_Layers;
      return 0;
    case JpxParamLevels:
      *value = cs.m_Levels;
      return 0;
    default:
      return JpxErrUnknownParam;
  }
}

int32_t JpxGetChannels(JpxDecoder* d, const JpxChannel** channels, uint32_t* count) {
  if (!Live(d)) return JpxErrBadHandle;
  if (!channels || !count) return JpxErrNullArgument;
  *channels = d->m_pChannels;
  *count = d->m_ChannelCount;
  return 0;
}

int32_t JpxGetPalette(JpxDecoder* d, const JpxPalette** palette) {
  if (!Live(d)) return JpxErrBadHandle;
  if (!palette) return JpxErrNullArgument;
  *palette = d->m_pPalette;
  return 0;
}

int32_t JpxGetIccProfile(JpxDecoder* d, const uint8_t** bytes, uint32_t* length) {
  if (!Live(d)) return JpxErrBadHandle;
  if (!bytes || !length) return JpxErrNullArgument;
  if (d->m_ColourSpace != JpxColourIcc || !d->m_pIcc) return JpxErrColourSpace;
  *bytes = d->m_pIcc;
  *length = d->m_IccLength;
  return 0;
}

int32_t JpxGetResolution(JpxDecoder* d, uint32_t* vertical, uint32_t* horizontal, JpxResolution* raw,
                         uint32_t unit, int32_t selector) {
  if (!d) return JpxErrBadHandle;
  if (!vertical || !horizontal) return JpxErrNullArgument;
  if (selector != 0 && selector != 1) return JpxErrSelector;
  const JpxResolution& res = d->m_Resolution[selector];
  if (raw) *raw = res;
  uint32_t v = res.m_VNum, h = res.m_HNum;
  *vertical = 0;
  *horizontal = 0;
  if (res.m_VDen == 0 || res.m_HDen == 0) return 0;
  int32_t ve = res.m_VExp, he = res.m_HExp;
  if (unit == 0) {
    v *= 254;
    h *= 254;
    ve -= 4;
    he -= 4;
  } else if (unit == 1) {
    v *= 100;
    h *= 100;
  } else if (unit != 2) {
    return JpxErrUnit;
  }
  // Unsigned 32-bit arithmetic that wraps, as the stored fields allow no more.
  auto scaled = [](uint32_t value, uint32_t den, int32_t exp) {
    for (; exp > 0; --exp) value *= 10;
    for (; exp < 0; ++exp) den *= 10;
    // Rounded to nearest: adding (den + 1) / 2 would add a whole 1 for a denominator of 1.
    return den ? (value + den / 2) / den : 0;
  };
  *vertical = scaled(v, res.m_VDen, ve);
  *horizontal = scaled(h, res.m_HDen, he);
  return 0;
}

int32_t JpxProbeIccProfile(const uint8_t* p, uint32_t length, int32_t* usable, int32_t* restricted,
                           uint32_t* channels, uint32_t* colourSpace) {
  if (!p || !usable || !restricted || !channels) return JpxErrNullArgument;
  auto be32 = [p](uint32_t at) {
    return uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
  };
  if (length < 128 || be32(0) > length) return JpxErrIcc;
  bool candidate = be32(12) == 0x73636E72;  // 'scnr'
  const uint32_t space = be32(16);
  uint32_t n;
  switch (space) {
    case 0x58595A20:  // 'XYZ '
    case 0x4C616220:  // 'Lab '
    case 0x4C757620:  // 'Luv '
    case 0x59436272:  // 'YCbr'
    case 0x59787920:  // 'Yxy '
    case 0x52474220:  // 'RGB '
    case 0x48535620:  // 'HSV '
    case 0x484C5320:  // 'HLS '
    case 0x434D5920:  // 'CMY '
      n = 3;
      break;
    case 0x47524159:  // 'GRAY'
      n = 1;
      break;
    case 0x434D594B:  // 'CMYK'
      n = 4;
      break;
    default:
      // '2CLR' .. 'FCLR'
      if ((space & 0xFFFFFF) != 0x434C52) return JpxErrIcc;
      {
        const uint32_t digit = space >> 24;
        if (digit >= '2' && digit <= '9')
          n = digit - '0';
        else if (digit >= 'A' && digit <= 'F')
          n = digit - 'A' + 10;
        else
          return JpxErrIcc;
      }
      break;
  }
  if (n != 1 && n != 3) candidate = false;
  const uint32_t pcs = be32(20);
  if (pcs == 0x4C616220)
    candidate = false;
  else if (pcs != 0x58595A20)
    return JpxErrIcc;
  if (be32(36) != 0x61637370) return JpxErrIcc;  // 'acsp'
  bool isRestricted = false;
  if (candidate) {
    if (length < 132) return JpxErrIcc;
    const uint32_t tags = be32(128);
    if (tags > (length - 132) / 12) return JpxErrIcc;
    auto has = [&](uint32_t signature) {
      for (uint32_t i = 0; i < tags; ++i)
        if (be32(132 + 12 * i) == signature) return true;
      return false;
    };
    if (n == 1)
      isRestricted = has(0x6B545243);  // 'kTRC'
    else
      isRestricted = has(0x72545243) && has(0x67545243) && has(0x62545243) && has(0x7258595A) &&
                     has(0x6758595A) && has(0x6258595A);
  }
  *restricted = isRestricted;
  *channels = n;
  *usable = isRestricted || space == 0x47524159 || space == 0x52474220 || space == 0x59436272;
  if (colourSpace) *colourSpace = space;
  return 0;
}

int32_t JpxGetTileRect(JpxDecoder* d, uint32_t tile, uint32_t rect[4], int16_t channel) {
  if (!Live(d)) return JpxErrBadHandle;
  if (!rect) return JpxErrNullArgument;
  if (channel < 0 || channel >= d->Csiz) return JpxErrComponentIndex;
  if (tile >= d->m_TileCount) return JpxErrTile;
  const JpxTile* t = &d->m_pTiles[tile];
  const JpxComponentInfo& ci = d->m_pComponents[channel];
  int64_t x0, y0, w, h;
  ComponentGrid(d, static_cast<uint32_t>(channel), &x0, &y0, &w, &h);
  rect[0] = static_cast<uint32_t>(Scaled(d, JpxCeilDiv(t->tx0, ci.m_Dx)) - x0);
  rect[1] = static_cast<uint32_t>(Scaled(d, JpxCeilDiv(t->tx1, ci.m_Dx)) - x0);
  rect[2] = static_cast<uint32_t>(Scaled(d, JpxCeilDiv(t->ty0, ci.m_Dy)) - y0);
  rect[3] = static_cast<uint32_t>(Scaled(d, JpxCeilDiv(t->ty1, ci.m_Dy)) - y0);
  return 0;
}

int32_t JpxDecodeImage(JpxDecoder* d) {
  const uint32_t whole[4] = {0, 0, 0, 0};
  return JpxDecodeRegion(d, whole);
}

namespace {

// What one channel delivers from one tile: its component and palette column, the part of the
// region inside the tile in output samples, and the kept-resolution rows that make it.
struct Span {
  int32_t component, column;
  int64_t rx0, ry0, ax0, ax1, ay0, ay1;
  int64_t tileX0, tileY0;  // the tile-component's origin in output samples
  int32_t outWidth;        // the tile-component's output width
  uint32_t residual;       // kept-resolution rows and columns per output sample, when reducing
  int32_t skip;            // leading kept rows above the first whole output row
  int32_t first, count;    // kept rows to read
  int32_t* acc;            // the output row being averaged or enlarged
  int32_t *prev, *cur;     // kept rows an enlargement interpolates between
};

int32_t Emit(JpxDecoder* d, uint32_t channel, const Span& sp, const int32_t* samples, int64_t row) {
  if (!d->m_RowCallback) return 0;
  const uint32_t count = static_cast<uint32_t>(sp.ax1 - sp.ax0);
  const uint32_t bytes = SampleBytes(d, static_cast<uint32_t>(sp.component), sp.column);
  const void* packed =
      Pack(d, samples, count, bytes, reinterpret_cast<uint8_t*>(d->m_pRowBuffer + d->m_RowBufferSize / 2));
  return d->m_RowCallback(packed, static_cast<uint16_t>(channel), static_cast<uint32_t>(row - sp.ry0),
                          static_cast<uint32_t>(sp.ax0 - sp.rx0), count, d->m_RowUser);
}

// The output rows an enlargement makes from kept row keptRow (already in sp.cur): the rows
// between the previous kept row and it, and at the tile-component's last row those after it.
int32_t EmitEnlarged(JpxDecoder* d, uint32_t channel, const Span& sp, int32_t keptRow, int32_t height,
                     int32_t width) {
  const uint32_t up = d->m_Up;
  const uint32_t count = static_cast<uint32_t>(sp.ax1 - sp.ax0);
  for (int32_t from = keptRow - 1; from <= keptRow; ++from) {
    if (from < 0 || (from == keptRow && keptRow != height - 1) || (from < keptRow && keptRow == sp.first))
      continue;
    for (uint32_t t = 0; t < up; ++t) {
      const int64_t y = sp.tileY0 + int64_t(from) * up + t;
      if (y < sp.ay0 || y >= sp.ay1) continue;
      const int32_t* a = from < keptRow ? sp.prev : sp.cur;
      Enlarge(a, from < keptRow ? sp.cur : nullptr, width, up, t, sp.ax0 - sp.tileX0, count, sp.acc);
      const int32_t rc = Emit(d, channel, sp, sp.acc, y);
      if (rc) return rc;
    }
  }
  return 0;
}

}  // namespace

int32_t JpxDecodeRegion(JpxDecoder* d, const uint32_t rect[4]) {
  if (!Live(d)) return JpxErrBadHandle;
  if (!rect) return JpxErrNullArgument;
  int64_t ox0, oy0, ow, oh;
  ComponentGrid(d, 0, &ox0, &oy0, &ow, &oh);
  int64_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
  if (r[0] == r[1] && r[2] == r[3]) {
    r[0] = 0;
    r[1] = ow;
    r[2] = 0;
    r[3] = oh;
  }
  if (r[1] > ow) r[1] = ow;
  if (r[3] > oh) r[3] = oh;
  if (r[0] >= r[1] || r[2] >= r[3]) return JpxErrEmptyRegion;
  const JpxComponentInfo& c0 = d->m_pComponents[0];
  const int64_t factor = int64_t(1) << d->m_Reduce, up = d->m_Up;
  // The region on the reference grid, where an output sample of component 0 is Dx * F / U wide.
  const int64_t gx0 = (r[0] + ox0) * c0.m_Dx * factor / up,
                gx1 = ((r[1] + ox0) * c0.m_Dx * factor + up - 1) / up;
  const int64_t gy0 = (r[2] + oy0) * c0.m_Dy * factor / up,
                gy1 = ((r[3] + oy0) * c0.m_Dy * factor + up - 1) / up;
  // The tile-part headers of the tiles this region meets, at the first decode that needs them.
  for (uint32_t i = 0; i < d->m_TileCount; ++i) {
    JpxTile* t = &d->m_pTiles[i];
    t->m_Wanted = !t->m_PartsRead && t->tx0 < gx1 && t->tx1 > gx0 && t->ty0 < gy1 && t->ty1 > gy0;
  }
  int32_t rc = JpxReadTileParts(d);
  if (rc) return rc;
  const uint32_t channels = ChannelCount(d);
  Span* spans = d->m_Memory.AllocArray<Span>(channels);
  if (!spans) return JpxErrNoMemory;
  for (uint32_t i = 0; i < d->m_TileCount && rc == 0; ++i) {
    JpxTile* t = &d->m_pTiles[i];
    if (!(t->tx0 < gx1 && t->tx1 > gx0 && t->ty0 < gy1 && t->ty1 > gy0)) continue;
    int32_t* work = nullptr;
    for (int32_t attempt = 0; attempt < 2 && rc == 0; ++attempt) {
      if (!t->m_Decoded || t->m_DecodedReduce != d->m_Reduce) rc = JpxDecodeTile(d, t);
      if (rc || !t->m_Decoded) break;
      // Rows come in order: a region starting above rows already made sets the tile up afresh.
      bool behind = false;
      uint64_t widest = 0;
      for (uint32_t ch = 0; ch < channels && rc == 0; ++ch) {
        Span& sp = spans[ch];
        sp.component = ChannelComponent(d, ch, &sp.column);
        if (sp.component < 0) {
          rc = JpxErrComponentIndex;
          break;
        }
        const uint32_t c = static_cast<uint32_t>(sp.component);
        const JpxTileComponent* tc = &t->m_pComponents[c];
        const JpxComponentInfo& ci = d->m_pComponents[c];
        int64_t cx0, cy0, cw, chh;
        ComponentGrid(d, c, &cx0, &cy0, &cw, &chh);
        // The region of this component, in its output samples.
        sp.rx0 = ((r[0] + ox0) * c0.m_Dx + ci.m_Dx - 1) / ci.m_Dx;
        sp.ry0 = ((r[2] + oy0) * c0.m_Dy + ci.m_Dy - 1) / ci.m_Dy;
        int64_t rx1 = ((r[1] + ox0) * c0.m_Dx + ci.m_Dx - 1) / ci.m_Dx;
        int64_t ry1 = ((r[3] + oy0) * c0.m_Dy + ci.m_Dy - 1) / ci.m_Dy;
        if (sp.rx0 < cx0) sp.rx0 = cx0;
        if (sp.ry0 < cy0) sp.ry0 = cy0;
        if (rx1 > cx0 + cw) rx1 = cx0 + cw;
        if (ry1 > cy0 + chh) ry1 = cy0 + chh;
        sp.residual = static_cast<uint32_t>(factor >> JpxDroppedLevels(d, tc, c));
        sp.tileX0 = Scaled(d, tc->x0);
        sp.tileY0 = Scaled(d, tc->y0);
        const int64_t tileX1 = Scaled(d, tc->x1), tileY1 = Scaled(d, tc->y1);
        sp.outWidth = static_cast<int32_t>(tileX1 - sp.tileX0);
        sp.ax0 = sp.tileX0 > sp.rx0 ? sp.tileX0 : sp.rx0;
        sp.ax1 = tileX1 < rx1 ? tileX1 : rx1;
        sp.ay0 = sp.tileY0 > sp.ry0 ? sp.tileY0 : sp.ry0;
        sp.ay1 = tileY1 < ry1 ? tileY1 : ry1;
        sp.count = 0;
        if (!tc->m_pRows || sp.ax0 >= sp.ax1 || sp.ay0 >= sp.ay1) continue;  // nothing of this channel here
        int64_t firstRow, endRow;
        if (up > 1) {
          // Each kept row makes up rows after it, interpolated towards the next one.
          firstRow = (sp.ay0 - sp.tileY0) / up;
          endRow = (sp.ay1 - 1 - sp.tileY0) / up + 2;
          sp.skip = 0;
        } else {
          // A tile-component starting inside an output row leaves that row to the tile above.
          const uint64_t offset = uint64_t(tc->y0) % uint64_t(factor);
          sp.skip = offset
                        ? static_cast<int32_t>((uint64_t(factor) - offset) / (uint64_t(factor) / sp.residual))
                        : 0;
          firstRow = sp.skip + (sp.ay0 - sp.tileY0) * sp.residual;
          endRow = sp.skip + (sp.ay1 - sp.tileY0) * sp.residual;
        }
        if (endRow > tc->m_Height) endRow = tc->m_Height;
        if (firstRow >= endRow) continue;
        sp.first = static_cast<int32_t>(firstRow);
        sp.count = static_cast<int32_t>(endRow - firstRow);
        if (sp.first <= tc->m_RowReady) behind = true;
        // A component transform makes the rows of the first three components together.
        if (t->m_RowMct && c < 3)
          for (uint32_t k = 0; k < 3; ++k)
            if (sp.first <= t->m_pComponents[k].m_RowReady) behind = true;
        const uint64_t kept = uint64_t(tc->m_Width), span = uint64_t(sp.ax1 - sp.ax0);
        if (kept > widest) widest = kept;
        if (span > widest) widest = span;
      }
      // The row buffer (samples, then their packed bytes) grows to the widest row a decoded tile
      // delivers or averages, which the tile bounds.
      if (rc == 0 && 2 * widest > d->m_RowBufferSize) {
        d->m_Memory.Free(d->m_pRowBuffer);
        d->m_pRowBuffer = d->m_Memory.AllocArray<int32_t>(2 * widest);
        d->m_RowBufferSize = d->m_pRowBuffer ? static_cast<uint32_t>(2 * widest) : 0;
        if (!d->m_pRowBuffer) rc = JpxErrNoMemory;
      }
      if (rc == 0 && widest) {
        work = d->m_Memory.AllocArray<int32_t>(uint64_t(channels) * widest * 3);
        if (!work) rc = JpxErrNoMemory;
        for (uint32_t ch = 0; work && ch < channels; ++ch) {
          spans[ch].acc = work + uint64_t(ch) * widest * 3;
          spans[ch].prev = spans[ch].acc + widest;
          spans[ch].cur = spans[ch].prev + widest;
        }
      }
      if (!behind || rc) break;
      d->m_Memory.Free(work);
      work = nullptr;
      JpxReleaseTile(d, t);
    }
    if (rc || !t->m_Decoded) {
      d->m_Memory.Free(work);
      continue;
    }
    // Kept rows in rounds across the channels, so that only one row of each component is held
    // and the components of a component transform ask for the same row together.
    int32_t most = 0;
    for (uint32_t ch = 0; ch < channels; ++ch)
      if (spans[ch].count > most) most = spans[ch].count;
    for (int32_t k = 0; k < most && rc == 0; ++k)
      for (uint32_t ch = 0; ch < channels && rc == 0; ++ch) {
        Span& sp = spans[ch];
        if (k >= sp.count) continue;
        const uint32_t c = static_cast<uint32_t>(sp.component);
        const JpxTileComponent* tc = &t->m_pComponents[c];
        const int32_t keptRow = sp.first + k;
        const int32_t* row = nullptr;
        rc = JpxComponentRow(d, t, c, keptRow, &row);
        if (rc) break;
        const uint32_t count = static_cast<uint32_t>(sp.ax1 - sp.ax0);
        if (up > 1) {
          const uint32_t width = static_cast<uint32_t>(tc->m_Width);
          int32_t* swap = sp.prev;
          sp.prev = sp.cur;
          sp.cur = swap;
          // Palette entries and bilevel greys are what gets interpolated, not indices or bits.
          memcpy(sp.cur, Deliverable(d, sp.column, c, row, width, d->m_pRowBuffer), sizeof(int32_t) * width);
          rc = EmitEnlarged(d, ch, sp, keptRow, tc->m_Height, tc->m_Width);
        } else if (sp.residual == 1) {
          rc = Emit(d, ch, sp,
                    Deliverable(d, sp.column, c, row + (sp.ax0 - sp.tileX0), count, d->m_pRowBuffer),
                    sp.ay0 + k);
        } else {
          const uint32_t inGroup = static_cast<uint32_t>(keptRow - sp.skip) % sp.residual;
          if (inGroup == 0 || sp.column < 0)
            Average(d, sp.column, c, row, tc->m_Width, sp.outWidth, static_cast<int32_t>(sp.ax0 - sp.tileX0),
                    count, inGroup, sp.acc);
          if (inGroup + 1 < sp.residual && keptRow + 1 < tc->m_Height) continue;  // the group goes on
          // Averaged bilevel samples are already grey; picked palette indices are not colours yet.
          const int32_t* out =
              sp.column >= 0 ? Deliverable(d, sp.column, c, sp.acc, count, d->m_pRowBuffer) : sp.acc;
          rc = Emit(d, ch, sp, out, sp.tileY0 + (keptRow - sp.skip) / sp.residual);
        }
      }
    d->m_Memory.Free(work);
  }
  d->m_Memory.Free(spans);
  // Tiles wholly above the bottom of this region are not needed by a decode further down.
  for (uint32_t i = 0; i < d->m_TileCount; ++i) {
    JpxTile* t = &d->m_pTiles[i];
    if (t->m_Decoded && (t->ty1 <= gy1 || rc)) JpxReleaseTile(d, t);
  }
  return rc;
}
