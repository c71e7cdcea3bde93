#include "core/codec/ascii_hex_module.h"

#include "core/codec/row_geometry.h"

CCodec_ASCIIHexDecoder::~CCodec_ASCIIHexDecoder() {
  CoreMemFree(m_pScanline);
}

bool CCodec_ASCIIHexDecoder::Create(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                                    int32_t components, int32_t bitsPerComponent, int32_t colorTransformed) {
  int32_t rowBytes = 0;
  if (!CodecRowBytes(width, components, bitsPerComponent, true, &m_Pitch) ||
      !CodecRowBytes(width, components, bitsPerComponent, false, &rowBytes)) {
    return false;
  }
  m_pSrcStart = m_pSrc = source;
  m_pSrcEnd = source + size;
  m_SrcWidth = m_OutputWidth = width;
  m_SrcHeight = m_OutputHeight = height;
  m_nComps = components;
  m_bpc = bitsPerComponent;
  m_bColorTransformed = colorTransformed;
  m_RowBytes = uint32_t(rowBytes);
  m_pScanline = static_cast<uint8_t*>(CoreMemAllocArray(uint32_t(m_Pitch), 1, 0));
  return m_pScanline != nullptr;
}

int32_t CCodec_ASCIIHexDecoder::RewindSource() {
  m_pSrc = m_pSrcStart;
  m_bEOD = 0;
  return 1;
}

uint8_t* CCodec_ASCIIHexDecoder::DecodeNextRow() {
  if (m_bEOD) return nullptr;
  CoreMemSet(m_pScanline, 0xFF, size_t(m_Pitch));
  uint32_t done = 0;
  bool secondDigit = false;
  while (done < m_RowBytes && m_pSrc < m_pSrcEnd) {
    uint8_t ch = *m_pSrc++;
    uint8_t digit;
    if (ch >= '0' && ch <= '9') {
      digit = uint8_t(ch - '0');
    } else if (ch >= 'A' && ch <= 'F') {
      digit = uint8_t(ch - 'A' + 10);
    } else if (ch >= 'a' && ch <= 'f') {
      digit = uint8_t(ch - 'a' + 10);
    } else {
      if (ch == '>') {
        m_bEOD = 1;
        break;
      }
      continue;
    }
    if (!secondDigit) {
      m_pScanline[done] = uint8_t(digit << 4);
    } else {
      m_pScanline[done++] += digit;
    }
    secondDigit = !secondDigit;
  }
  return done ? m_pScanline : nullptr;
}

ICodec_ScanlineDecoder* CCodec_ASCIIHexModule::CreateDecoder(const uint8_t* source, uint32_t size,
                                                             int32_t width, int32_t height,
                                                             int32_t components, int32_t bitsPerComponent,
                                                             int32_t colorTransformed) {
  if (!source || size == 0) return nullptr;
  auto* decoder = new CCodec_ASCIIHexDecoder;
  if (!decoder) return nullptr;
  if (!decoder->Create(source, size, width, height, components, bitsPerComponent, colorTransformed)) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}
