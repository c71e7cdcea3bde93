/*
 * Turns document objects into the bytes of a saved PDF: values become text, and streams become a
 * dictionary followed by their data. Each stream writer first lets RIRE_StreamPreparation settle
 * filters and bytes, then encrypts those bytes, then corrects Length, because the dictionary
 * precedes the data yet must give its final size. SerializeValue recurses through containers into
 * a buffer, renumbering references and encrypting strings on the way. Separately, SlimFontStream
 * rebuilds a TrueType font with fewer tables and puts it back into its stream. The serializing
 * methods return 1 on success and -1 on failure.
 */
#include "core/pdf/writer/object_serializer.h"

#include <cstdio>

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/pdf_text_string.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/memory_manager.h"

namespace {

bool Append(CQV_BinaryBuffer& out, const CQV_ByteStringView& text) {
  return out.AppendBlock(text.GetPtr(), text.GetLength());
}

// These codecs hold image data that is written as it stands; any other filter left over by
// decoding sends Prepare back to the raw bytes.
bool IsImageCodecFilter(const CQV_ByteString& name) {
  return name.Equal("DCTDecode") || name.Equal("CCITTFaxDecode") || name.Equal("JPXDecode") ||
         name.Equal("JBIG2Decode");
}

}  // namespace

CQV_ByteString DecimalText(int64_t value) {
  // Written for every object number and offset of a file: digits by hand, not through printf.
  char text[24];
  char* end = text + sizeof text;
  char* at = end;
  // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude has no signed
  // form. Its 19 digits and sign fit in the 24 characters.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Digits are laid down from the end of the buffer: -120 stores 0, 2, 1 and then the sign.
  // Testing after the first round makes zero come out as "0".
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (value < 0) *--at = '-';
  return CQV_ByteString(at, static_cast<int32_t>(end - at));
}

// The dictionary is released only if it was cloned or created here; otherwise it still belongs to
// the stream. m_pData is not freed, since it only points at m_pOwnedData.
RIRE_StreamPreparation::~RIRE_StreamPreparation() {
  if (m_bDictCopied && m_pDict) RIRE_Object::Release(m_pDict);
  CoreMemFree(m_pOwnedData);
}

// Copy on first write: the stream's own dictionary stays untouched, and later calls return the
// same copy. The copy replaces m_pDict, so a pointer fetched earlier must be refreshed before it
// is used for writing. Returns null, with m_pDict unchanged, when no copy can be made.
RIRE_Dictionary* RIRE_StreamPreparation::WritableDict() {
  if (!m_bDictCopied) {
    RIRE_Object* copy = m_pDict ? m_pDict->Clone() : RIRE_Dictionary::Create();
    if (!copy) return nullptr;
    m_pDict = static_cast<RIRE_Dictionary*>(copy);
    m_bDictCopied = true;
  }
  return m_pDict;
}

// Chooses between three forms of the data: decoded, raw, or newly deflated. With compress set, a
// stream that already has a filter keeps its raw bytes; without it, the filters are undone where
// possible. The metadata rules come afterwards and override the compression choice. The results
// stay valid only as long as this object, which owns the buffer.
bool RIRE_StreamPreparation::Prepare(RIRE_Stream* stream, bool compress, bool compressedInSource,
                                     bool standardSecurity, bool isMetadata, bool encryptMetadata) {
  m_pDict = stream->GetDict();
  RIRE_StreamLoader raw;
  // A failed load is accepted for a stream whose raw size is zero, so empty streams can still be
  // written.
  if (!raw.Load(stream, 1) && stream->GetRawSize() != 0) return false;
  const bool hasFilter = m_pDict && m_pDict->HasKey("Filter");
  RIRE_StreamLoader decoded;
  bool recompress = compress && !hasFilter;
  bool decodedPath = false;
  if (hasFilter && !compress) {
    // Only an image's own codec stays encoded; everything else is written decoded.
    const bool isImage =
        m_pDict->GetString("Type").Equal("XObject") && m_pDict->GetString("Subtype").Equal("Image");
    if (!decoded.Load(stream, 0, 0, isImage ? 1 : 0)) return false;
    const CQV_ByteString leftUndone = decoded.GetImageDecoder();
    // When decoding stops at a filter that is not an image codec, the raw path below is taken, so
    // the original bytes stay paired with the original Filter entry.
    decodedPath = leftUndone.IsEmpty() || IsImageCodecFilter(leftUndone);
    if (decodedPath) {
      m_Size = static_cast<uint32_t>(decoded.GetSize());
      RIRE_Dictionary* dict = WritableDict();
      if (!dict) return false;
      // The filter entries of metadata are settled further down, whichever path supplied the data.
      if (!isMetadata) {
        if (!leftUndone.IsEmpty()) {
          // The image codec's data stays encoded and is described by that filter alone.
          dict->SetName("Filter", leftUndone);
          RIRE_Dictionary* params = decoded.GetImageParams();
          dict->SetAt("DecodeParms", params ? params->Clone() : nullptr);
        } else {
          dict->RemoveAt("Filter");
          dict->RemoveAt("DecodeParms");
        }
      }
      // Taking the buffer moves it out of the loader, which would otherwise go out of scope at the
      // end of Prepare while m_pData is still in use.
      m_pOwnedData = decoded.TakeData();
      m_pData = m_pOwnedData;
      if (m_Size && !m_pData) return false;
    }
  }
  if (!decodedPath) {
    m_pOwnedData = raw.TakeData();
    m_pData = m_pOwnedData;
    m_Size = static_cast<uint32_t>(raw.GetSize());
    if (m_Size && !m_pData) return false;
  }
  if (isMetadata) {
    RIRE_Dictionary* dict = WritableDict();
    if (!dict) return false;
    if (encryptMetadata || !standardSecurity) {
      dict->RemoveAt("Filter");
      dict->RemoveAt("DecodeParms");
    } else {
      RIRE_Array* filters = RIRE_Array::Create();
      if (!filters) return false;
      filters->AppendName("Crypt");
      dict->SetAt("Filter", filters);
    }
    // Replaces the earlier decision: metadata is deflated only if the source had it compressed and
    // neither standard security nor metadata encryption applies. Filter has just been removed in
    // that case, so a single FlateDecode describes the result.
    recompress = compressedInSource && !standardSecurity && !encryptMetadata;
  }
  if (recompress) {
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    FlateCompressBlock(m_pData, m_Size, &packed, &packedSize);
    RIRE_Dictionary* dict = WritableDict();
    if (!dict) {
      CoreMemFree(packed);
      return false;
    }
    // If deflating yields nothing, the plain bytes are kept and no Filter is set; no older one
    // remains on the ways that lead here. Length is corrected in both cases.
    if (packed && packedSize) {
      // The old buffer was the compressor's input, so it can be freed only now, and m_pData must
      // move to the new one at once.
      CoreMemFree(m_pOwnedData);
      m_pOwnedData = packed;
      m_pData = packed;
      m_Size = packedSize;
      dict->SetName("Filter", "FlateDecode");
    } else {
      CoreMemFree(packed);
    }
    dict->SetInteger64("Length", m_Size);
    dict->RemoveAt("DecodeParms");
  }
  return true;
}

// On success the caller owns out and must free it; on failure out is null. Because size is passed
// by value, a caller may give the same variable as size and outSize: clearing outSize here does
// not lose the input length.
bool RIRE_Creator::EncryptBytes(RIRE_CryptoHandler* handler, uint32_t objNum, const uint8_t* data,
                                uint32_t size, uint8_t*& out, uint32_t& outSize) {
  out = nullptr;
  outSize = 0;
  // Looked up before objNum is mapped, because GetWrittenGenNum is given the caller's number and
  // not the written one.
  const uint32_t generation = GetWrittenGenNum(objNum);
  // Keyed by the number written (the linearized writer wraps its handler to the same end).
  if (m_bDenseNumbers) objNum = MapObjNum(objNum);
  const uint32_t room = handler->EncryptedSize(objNum, generation, data, size);
  // At least one byte is requested, so a null result means failure even when the encrypted size is
  // zero.
  out = static_cast<uint8_t*>(CoreMemAlloc(room ? room : 1));
  if (!out) return false;
  outSize = room;
  if (!handler->EncryptData(objNum, generation, data, size, out, outSize)) {
    CoreMemFree(out);
    out = nullptr;
    return false;
  }
  return true;
}

// Numbers, booleans, null and references bring their own leading space, while names, strings and
// containers start with a delimiter. Keys and values therefore need no separator, as in
// <</Type/Page/Count 3>>. The encrypt flag can be switched off for one entry; plain, once set,
// holds for everything below.
int32_t RIRE_Creator::SerializeValue(CQV_BinaryBuffer& out, uint32_t objNum, const RIRE_Object* value,
                                     bool encrypt, bool plain, bool inDictionary, int32_t depth) {
  // Nesting beyond the limit is written as null instead of failing, which keeps the output well
  // formed and ends the recursion even if direct containers hold each other.
  if (depth > kMaxObjectNesting) return Append(out, " null") ? 1 : -1;
  if (!value) return Append(out, " null") ? 1 : -1;
  const bool renumbered = Renumbers();
  switch (value->GetType()) {
    case kPDFObjNull:
      return Append(out, " null") ? 1 : -1;
    case kPDFObjBoolean:
      return Append(out, static_cast<const RIRE_Boolean*>(value)->GetValue() ? " true" : " false") ? 1 : -1;
    case kPDFObjNumber: {
      // The writer's form: a number read from the file must read back as the same value.
      const RIRE_Number* number = static_cast<const RIRE_Number*>(value);
      return Append(out, " ") && Append(out, number->GetString64()) ? 1 : -1;
    }
    case kPDFObjString: {
      const RIRE_String* string = static_cast<const RIRE_String*>(value);
      // With m_bEmbeddedFileOnly set, strings stay in clear although a crypto handler exists.
      if (!plain && encrypt && m_pCryptoHandler && !m_bEmbeddedFileOnly) {
        uint8_t* sealed = nullptr;
        uint32_t sealedSize = 0;
        if (!EncryptBytes(m_pCryptoHandler, objNum, string->GetContent().GetPtr(),
                          static_cast<uint32_t>(string->GetContent().GetLength()), sealed, sealedSize))
          return -1;
        const CQV_ByteString text =
            FormatStringLiteral(CQV_ByteString(sealed, static_cast<int32_t>(sealedSize)), string->IsHex());
        CoreMemFree(sealed);
        return Append(out, text) ? 1 : -1;
      }
      // UTF-8 text strings belong to PDF 2.0, so the file version is raised when one is written.
      if (string->m_bUTF8Text && !m_pCryptoHandler) {
        m_pDocument->RaiseFileVersion(20);
        return Append(out, FormatStringLiteral(EncodeUTF8TextString(string->GetContent()), string->IsHex()))
                   ? 1
                   : -1;
      }
      return Append(out, FormatStringLiteral(string->GetContent(), string->IsHex())) ? 1 : -1;
    }
    case kPDFObjName:
      return Append(out, "/") &&
                     Append(out, EncodeNameEscapes(static_cast<const RIRE_Name*>(value)->GetContent()))
                 ? 1
                 : -1;
    case kPDFObjReference: {
      const RIRE_Reference* reference = static_cast<const RIRE_Reference*>(value);
      const uint32_t target = reference->GetTargetNumber();
      // A reference to something the file will not contain becomes null, so no dangling number is
      // written. The same happens below when the map has no new number and gives 0xFFFFFFFF.
      if (!NamesAnObject(target)) return Append(out, " null") ? 1 : -1;
      const uint32_t written = renumbered ? MapObjNum(target) : target;
      if (written == 0xFFFFFFFFu) return Append(out, " null") ? 1 : -1;
      // An array item needs no trailing space because the next item brings a separator of its own:
      // [ 5 0 R 6 0 R]. The entry points in this file start at depth 1, so the depth 0 form serves
      // other callers.
      const char* suffix = inDictionary ? (plain ? " R" : " R ") : " R";
      if (depth == 0) suffix = " R ";
      return Append(out, " ") && Append(out, DecimalText(written)) && Append(out, " ") &&
                     Append(out, DecimalText(renumbered ? GetObjectGenNum(written)
                                                        : reference->GetGeneration())) &&
                     Append(out, suffix)
                 ? 1
                 : -1;
    }
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(value);
      if (!Append(out, "[")) return -1;
      for (int32_t i = 0; i < array->GetCount(); ++i)
        if (SerializeValue(out, objNum, array->GetItem(i), encrypt, plain, false, depth + 1) < 0) return -1;
      return Append(out, "]") ? 1 : -1;
    }
    case kPDFObjDictionary: {
      const RIRE_Dictionary* dict = static_cast<const RIRE_Dictionary*>(value);
      // Inside the encryption dictionary strings must stay readable, since a reader needs them
      // before it can decrypt anything. Passing plainHere down extends this to nested values.
      const bool plainHere = plain || !m_pCryptoHandler || dict == m_pEncryptDict;
      const bool signature = !plainHere && IsSignatureDict(dict);
      if (!Append(out, "<<")) return -1;
      void* position = dict->GetFirstPosition();
      while (position) {
        CQV_ByteString key;
        const RIRE_Object* item = dict->GetNextEntry(position, key);
        if (!Append(out, "/") || !Append(out, EncodeNameEscapes(key))) return -1;
        // A signature's Contents stays unencrypted, while the other entries of the same dictionary
        // follow the encrypt flag as usual.
        const bool encryptItem = encrypt && !(signature && key.Equal("Contents"));
        if (SerializeValue(out, objNum, item, encryptItem, plainHere, true, depth + 1) < 0) return -1;
      }
      return Append(out, ">>") ? 1 : -1;
    }
    case kPDFObjStream: {
      // A stream met as a value: rare, written whole from memory.
      RIRE_Stream* stream = const_cast<RIRE_Stream*>(static_cast<const RIRE_Stream*>(value));
      RIRE_StreamPreparation prepared;
      if (!prepared.Prepare(stream, m_bCompress && stream->m_bCompressOnWrite, false, m_bStandardSecurity,
                            false, false))
        return -1;
      const uint8_t* data = prepared.m_pData;
      uint32_t size = prepared.m_Size;
      uint8_t* sealed = nullptr;
      if (!plain && m_pCryptoHandler) {
        if (!EncryptBytes(m_pCryptoHandler, objNum, data, size, sealed, size)) return -1;
        data = sealed;
      }
      RIRE_Dictionary* dict = prepared.m_pDict;
      // Compared after encryption, which can change the size. The dictionary is copied only when
      // Length is really wrong.
      if (!dict || dict->GetInteger64("Length") != static_cast<int64_t>(size)) {
        dict = prepared.WritableDict();
        if (dict) dict->SetInteger64("Length", size);
      }
      const bool ok = dict && SerializeValue(out, objNum, dict, encrypt, plain, false, depth + 1) >= 0 &&
                      Append(out, "stream\r\n") && out.AppendBlock(data, static_cast<int32_t>(size)) &&
                      Append(out, "\r\nendstream");
      CoreMemFree(sealed);
      return ok ? 1 : -1;
    }
    default:
      return Append(out, " null") ? 1 : -1;
  }
}

int32_t RIRE_Creator::WriteDirectObject(uint32_t objNum, const RIRE_Object* value, int32_t encrypt) {
  CQV_BinaryBuffer text;
  // SerializeValue would find the same for a dictionary by itself, but the suffix of direct
  // references and the string case also depend on the flag handed in.
  const bool plain = value && value->GetType() == kPDFObjDictionary &&
                     (!m_pCryptoHandler || static_cast<const RIRE_Dictionary*>(value) == m_pEncryptDict);
  // The whole value is built in memory first, so a failure while serializing leaves the output
  // without a partial object.
  if (SerializeValue(text, objNum, value, encrypt != 0, plain, false, 1) < 0) return -1;
  return WriteBytes(text.GetBuffer(), static_cast<uint64_t>(text.GetSize())) ? 1 : -1;
}

int32_t RIRE_Creator::WritePlainObject(const RIRE_Object* value, CQV_BinaryBuffer& output) {
  // Object number 0 does no harm because nothing is encrypted on this path. References are still
  // renumbered and checked as elsewhere.
  return SerializeValue(output, 0, value, false, true, false, 1);
}

// The handler passed in decides whether the data is encrypted; strings in the dictionary follow
// m_pCryptoHandler through WriteDirectObject. The two can differ, for instance when the data is to
// stay in clear.
int32_t RIRE_Creator::WriteStreamFromMemory(uint32_t objNum, RIRE_Stream* stream,
                                            RIRE_CryptoHandler* cryptoHandler) {
  const bool isMetadata = stream == m_pMetadataStream;
  const bool compress = m_bCompress && stream->m_bCompressOnWrite && !isMetadata;
  // Without an output crypto handler the metadata is in clear whatever the flag says.
  const bool metadataEncrypted = m_pCryptoHandler && m_bEncryptMetadata;
  RIRE_StreamPreparation prepared;
  if (!prepared.Prepare(stream, compress, m_pDocument->m_bCompressedMetadata != 0, m_bStandardSecurity != 0,
                        isMetadata, metadataEncrypted))
    return -1;
  const uint8_t* data = prepared.m_pData;
  uint32_t size = prepared.m_Size;
  uint8_t* sealed = nullptr;
  if (cryptoHandler) {
    if (!EncryptBytes(cryptoHandler, objNum, data, size, sealed, size)) return -1;
    data = sealed;
  }
  RIRE_Dictionary* dict = prepared.m_pDict;
  // A linearized file renumbers and regroups its objects, so its lengths are written as numbers
  // rather than left to length objects that would sit apart from their streams.
  const RIRE_Object* length = dict ? dict->GetItem("Length") : nullptr;
  // A Length held by reference is replaced even if its value is right when objects are renumbered.
  // Otherwise the dictionary is left alone if the number already matches.
  if (!length || dict->GetInteger64("Length") != static_cast<int64_t>(size) ||
      (Renumbers() && length->GetType() == kPDFObjReference)) {
    dict = prepared.WritableDict();
    if (dict) dict->SetInteger64("Length", size);
  }
  if (dict && m_bEmbeddedFileOnly && cryptoHandler && m_pEncryptDict) {
    dict->RemoveAt("Filter");
    dict->RemoveAt("DecodeParms");
    RIRE_Array* filters = RIRE_Array::Create();
    RIRE_Array* params = RIRE_Array::Create();
    RIRE_Dictionary* crypt = RIRE_Dictionary::Create();
    // Filter and DecodeParms run in parallel: the first parameter entry names the crypt filter,
    // and the null stands for FlateDecode, which has no parameters.
    if (filters && params && crypt) {
      filters->AppendName("Crypt");
      filters->AppendName("FlateDecode");
      crypt->SetName("Name", m_pEncryptDict->GetString("EFF"));
      params->Append(crypt);
      params->Append(RIRE_Null::Create());
      dict->SetAt("Filter", filters);
      dict->SetAt("DecodeParms", params);
    } else {
      if (filters) RIRE_Object::Release(filters);
      if (params) RIRE_Object::Release(params);
      if (crypt) RIRE_Object::Release(crypt);
      // A null dictionary makes the write below fail before any byte of this stream goes out.
      dict = nullptr;
    }
  }
  const bool ok = dict && WriteDirectObject(objNum, dict, 1) >= 0 && WriteText("stream\r\n") &&
                  WriteBytes(data, size) && WriteText("\r\nendstream");
  CoreMemFree(sealed);
  return ok ? 1 : -1;
}

namespace {

uint32_t ReadBig32(const uint8_t* p) {
  // The casts come before the shifts because a top byte of 0x80 or more would overflow a signed
  // int when shifted by 24.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void PutBig32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

// 1 for a table every TrueType program needs, 2 for one worth keeping, 0 for one to drop.
int32_t KeptTableKind(const uint8_t* tag) {
  // Tags are compared over four bytes without a terminator, so the trailing space in "cvt "
  // counts. SlimFontStream relies on this list having ten entries.
  static const char kRequired[][5] = {"cmap", "glyf", "head", "hhea", "hmtx",
                                      "loca", "maxp", "name", "post", "OS/2"};
  static const char kOptional[][5] = {"fpgm", "cvt ", "GSUB", "prep", "CFF "};
  for (const char* name : kRequired)
    if (CoreMemCompare(tag, name, 4) == 0) return 1;
  for (const char* name : kOptional)
    if (CoreMemCompare(tag, name, 4) == 0) return 2;
  return 0;
}

}  // namespace

// Drops the tables KeptTableKind does not know and packs the others together. Returns false, with
// the stream unchanged, if the font does not qualify, nothing can be dropped or memory runs out.
bool RIRE_Creator::SlimFontStream(RIRE_Stream* stream) {
  RIRE_StreamLoader loader;
  if (!loader.Load(stream, 0)) return false;
  const uint8_t* font = loader.GetData();
  const uint64_t size = loader.GetSize();
  // 0x00010000 is the TrueType version tag; fonts starting with OTTO and font collections are
  // turned away here.
  if (!font || size < 12 || ReadBig32(font) != 0x00010000) return false;
  const uint32_t tableCount = (static_cast<uint32_t>(font[4]) << 8) | font[5];
  // The limit of 255 matches the kept array and lets the new count fit in one byte. The second
  // test makes sure all directory entries, 16 bytes each, lie inside the font before they are
  // read.
  if (tableCount > 255 || 12 + 16ull * tableCount > size) return false;

  // Kept directory entries, ordered by their offset in the font.
  uint32_t kept[255];
  uint32_t keptCount = 0;
  uint32_t required = 0;
  for (uint32_t i = 0; i < tableCount; ++i) {
    const uint8_t* entry = font + 12 + 16 * i;
    const int32_t kind = KeptTableKind(entry);
    if (!kind) continue;
    // Held in 64 bits so that offset plus length cannot wrap around and pass the bounds test.
    const uint64_t offset = ReadBig32(entry + 8);
    const uint64_t length = ReadBig32(entry + 12);
    // A table outside the font cannot be copied; such a font is left as it is.
    if (offset + length > size) return false;
    if (kind == 1) ++required;
    // Insertion sort: larger offsets move up one place. Entries at offsets 900, 300 and 500 end up
    // as 300, 500, 900, and equal offsets keep their directory order.
    uint32_t at = keptCount++;
    while (at > 0 && ReadBig32(font + 12 + 16 * kept[at - 1] + 8) > offset) {
      kept[at] = kept[at - 1];
      --at;
    }
    kept[at] = i;
  }
  if (required < 10 || keptCount == tableCount) return false;

  uint64_t total = 12 + 16ull * keptCount;
  for (uint32_t k = 0; k < keptCount; ++k) total += ReadBig32(font + 12 + 16 * kept[k] + 12);
  // Each table lies inside the font, but tables may overlap, so their sum can exceed the font's
  // size and needs its own limit.
  if (total > 0x7FFFFFFF) return false;
  uint8_t* slim = static_cast<uint8_t*>(CoreMemAlloc(total));
  if (!slim) return false;
  CoreMemCopy(slim, font, 12);
  slim[4] = 0;
  slim[5] = static_cast<uint8_t>(keptCount);
  // Table data begins right after the shortened directory: with 12 tables kept, at 12 + 16 * 12 =
  // 204.
  uint32_t next = 12 + 16 * keptCount;
  for (uint32_t k = 0; k < keptCount; ++k) {
    const uint8_t* entry = font + 12 + 16 * kept[k];
    uint8_t* out = slim + 12 + 16 * k;
    const uint32_t length = ReadBig32(entry + 12);
    // The first eight bytes are the tag and checksum. The checksum stays valid because the table's
    // bytes are copied unchanged; only its offset is new.
    CoreMemCopy(out, entry, 8);
    PutBig32(out + 8, next);
    PutBig32(out + 12, length);
    CoreMemCopy(slim + next, font + ReadBig32(entry + 8), length);
    next += length;
  }
  RIRE_Dictionary* dict = stream->GetDict();
  // Length1 gives the decoded size of the font program, so it has to follow the new total.
  if (dict && dict->HasKey("Length1") && dict->GetInteger64("Length1") != static_cast<int64_t>(total))
    dict->SetInteger64("Length1", static_cast<int64_t>(total));
  stream->SetMemoryData(slim, total, 0, 1);
  return true;
}

// Unlike WriteStreamFromMemory, this appends to a buffer, ignores the stream's m_bCompressOnWrite
// and writes the dictionary's strings in clear. A Length held by reference is kept if its value
// matches the final size.
int32_t RIRE_Creator::WriteStreamToOutput(uint32_t objNum, RIRE_Stream* stream,
                                          RIRE_CryptoHandler* cryptoHandler, CQV_BinaryBuffer& output) {
  const bool isMetadata = stream == m_pMetadataStream;
  RIRE_StreamPreparation prepared;
  if (!prepared.Prepare(stream, m_bCompress && !isMetadata,
                        m_pDocument && m_pDocument->m_bCompressedMetadata != 0, m_bStandardSecurity != 0,
                        isMetadata, m_pCryptoHandler && m_bEncryptMetadata))
    return -1;
  const uint8_t* data = prepared.m_pData;
  uint32_t size = prepared.m_Size;
  uint8_t* sealed = nullptr;
  if (cryptoHandler) {
    if (!EncryptBytes(cryptoHandler, objNum, data, size, sealed, size)) return -1;
    data = sealed;
  }
  RIRE_Dictionary* dict = prepared.m_pDict;
  if (!dict || !dict->HasKey("Length") || dict->GetInteger64("Length") != static_cast<int64_t>(size)) {
    dict = prepared.WritableDict();
    if (dict) dict->SetInteger64("Length", size);
  }
  // The counts 8 and 11 are the byte lengths of the two keywords with their line ends and must
  // change with them.
  const bool ok = dict && WritePlainObject(dict, output) >= 0 && output.AppendBlock("stream\r\n", 8) &&
                  output.AppendBlock(data, static_cast<int32_t>(size)) &&
                  output.AppendBlock("\r\nendstream", 11);
  CoreMemFree(sealed);
  return ok ? 1 : -1;
}
