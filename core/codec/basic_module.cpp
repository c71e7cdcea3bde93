#include "core/codec/basic_module.h"

#include "core/codec/run_length_decoder.h"

namespace {

class CodecOutput {
 public:
  explicit CodecOutput(uint8_t* out) : m_pOut(out) {}
  void Byte(uint8_t value) {
    if (m_pOut) m_pOut[m_Size] = value;
    m_Size++;
  }
  void Bytes(const uint8_t* bytes, uint32_t count) {
    if (m_pOut) CoreMemCopy(m_pOut + m_Size, bytes, count);
    m_Size += count;
  }
  uint64_t Size() const { return m_Size; }

 private:
  uint8_t* m_pOut;
  uint64_t m_Size = 0;
};

// Measures, allocates exactly, then encodes: the encoders are cheap enough to run twice.
int32_t EncodeTwoPass(uint64_t (*encoder)(const uint8_t*, uint32_t, uint8_t*), const uint8_t* source,
                      uint32_t size, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  if (!source && size) return 0;
  uint64_t length = encoder(source, size, nullptr);
  if (length > 0xFFFFFFFFu) return 0;
  auto* buffer = static_cast<uint8_t*>(CoreMemAllocArray(length, 1, 0));
  if (!buffer) return 0;
  encoder(source, size, buffer);
  *out = buffer;
  *outSize = uint32_t(length);
  return 1;
}

}  // namespace

uint64_t RunLengthEncodeInto(const uint8_t* source, uint32_t size, uint8_t* out) {
  CodecOutput output(out);
  if (size == 0) {
    output.Byte(128);
    return output.Size();
  }
  uint32_t runLength = 1;
  uint32_t runStart = 0;
  uint8_t last = source[0];
  bool repeat = false;
  auto emitRun = [&]() {
    if (repeat) {
      output.Byte(uint8_t(257 - runLength));
      output.Byte(last);
    } else {
      output.Byte(uint8_t(runLength - 1));
      output.Bytes(source + runStart, runLength);
    }
  };
  for (uint32_t i = 1; i < size; ++i) {
    uint8_t value = source[i];
    if (runLength == 128) {
      emitRun();
      runStart = i;
      runLength = 1;
      repeat = false;
    } else if (!repeat) {
      if (value != last) {
        runLength++;
      } else {
        if (runLength > 1) {
          // The literal's last byte starts the repeat.
          output.Byte(uint8_t(runLength - 2));
          output.Bytes(source + runStart, runLength - 1);
        }
        runStart = i - 1;
        runLength = 2;
        repeat = true;
      }
    } else if (value == last) {
      runLength++;
    } else {
      emitRun();
      runStart = i;
      runLength = 1;
      repeat = false;
    }
    last = value;
  }
  emitRun();
  output.Byte(128);
  return output.Size();
}

uint64_t Ascii85EncodeInto(const uint8_t* source, uint32_t size, uint8_t* out) {
  CodecOutput output(out);
  uint32_t sinceBreak = 0;
  uint32_t pos = 0;
  auto writeDigits = [&](uint32_t value, int count) {
    uint8_t digits[5];
    for (int i = 4; i >= 0; --i) {
      digits[i] = uint8_t(value % 85 + '!');
      value /= 85;
    }
    output.Bytes(digits, uint32_t(count));
    sinceBreak += uint32_t(count);
  };
  for (; size - pos >= 4; pos += 4) {
    uint32_t value = uint32_t(source[pos]) << 24 | uint32_t(source[pos + 1]) << 16 |
                     uint32_t(source[pos + 2]) << 8 | source[pos + 3];
    if (value == 0) {
      output.Byte('z');
      sinceBreak++;
    } else {
      writeDigits(value, 5);
    }
    if (sinceBreak >= 75) {
      output.Byte('\r');
      output.Byte('\n');
      sinceBreak = 0;
    }
  }
  if (pos < size) {
    uint32_t left = size - pos;
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value = value << 8 | (i < left ? source[pos + i] : 0);
    writeDigits(value, int(left + 1));
  }
  output.Byte('~');
  output.Byte('>');
  return output.Size();
}

int32_t CCodec_BasicModule::RunLengthEncode(const uint8_t* source, uint32_t size, uint8_t** out,
                                            uint32_t* outSize) {
  return EncodeTwoPass(RunLengthEncodeInto, source, size, out, outSize);
}

int32_t CCodec_BasicModule::Ascii85Encode(const uint8_t* source, uint32_t size, uint8_t** out,
                                          uint32_t* outSize) {
  return EncodeTwoPass(Ascii85EncodeInto, source, size, out, outSize);
}

ICodec_ScanlineDecoder* CCodec_BasicModule::CreateRunLengthStreamDecoder(IQV_FileRead* reader, int32_t width,
                                                                         int32_t height, int32_t components,
                                                                         int32_t bitsPerComponent) {
  auto* decoder = new CCodec_RLScanlineDecoder;
  if (!decoder) return nullptr;
  if (!decoder->CreateStreaming(reader, width, height, components, bitsPerComponent)) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}

ICodec_ScanlineDecoder* CCodec_BasicModule::CreateRunLengthDecoder(const uint8_t* source, uint32_t size,
                                                                   int32_t width, int32_t height,
                                                                   int32_t components,
                                                                   int32_t bitsPerComponent) {
  auto* decoder = new CCodec_RLScanlineDecoder;
  if (!decoder) return nullptr;
  if (!decoder->Create(source, size, width, height, components, bitsPerComponent)) {
    delete decoder;
    return nullptr;
  }
  return decoder;
}
