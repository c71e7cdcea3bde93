/*
 * Gathers small objects into object streams and describes the saved file with cross-reference
 * streams. The creator offers each object through OfferObject or OfferRawObject; accepted ones
 * collect as text in m_ObjectStream until FlushObjectStream writes them as one object and notes
 * each member's stream and index. Numbers written in the open arrive through RegisterNumber.
 * WriteXRefStream then turns the member tables and the creator's offset table into entries. A
 * pending object stream has to be flushed before a cross-reference stream is written, because
 * members enter the tables only on flushing.
 */
#include "core/pdf/writer/object_stream_writer.h"

#include <algorithm>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/object_text.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/writer/object_serializer.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/memory_manager.h"

// Resetting the stream number to 0 makes the next flush take a fresh object number instead of
// reusing the one just written.
void RIRE_ObjectStreamBuilder::Clear() {
  m_MemberNumbers.RemoveAll();
  m_ObjectText.Clear();
  m_MemberOffsets.RemoveAll();
  m_StreamNumber = 0;
}

RIRE_XRefStreamBuilder::RIRE_XRefStreamBuilder(RIRE_Creator* creator) : m_pCreator(creator) {}

// objNum is the number before renumbering, which is also how the kept-out list is keyed. The
// generation must be 0 because a member's cross-reference entry holds its index where an ordinary
// entry holds the generation, so nothing else could be recorded.
bool RIRE_XRefStreamBuilder::IsEligible(uint32_t objNum, const RIRE_Object* object) const {
  if (m_pCreator->GetObjectGenNum(objNum) != 0) return false;
  const uint8_t type = object->GetType();
  // A stream cannot be a member of an object stream. Numbers, booleans and nulls are likewise
  // written as objects of their own.
  if (type == kPDFObjNumber || type == kPDFObjBoolean || type == kPDFObjNull || type == kPDFObjStream)
    return false;
  void* value = nullptr;
  if (m_pCreator->m_KeptOutOfObjectStreams.GetCount() &&
      m_pCreator->m_KeptOutOfObjectStreams.Find(reinterpret_cast<void*>(static_cast<uintptr_t>(objNum)),
                                                value))
    return false;
  if (type == kPDFObjDictionary) {
    const RIRE_Dictionary* dict = static_cast<const RIRE_Dictionary*>(object);
    // The encryption dictionary has to be readable before anything can be decrypted, and object
    // streams are encrypted whenever the file has a handler. Page and signature dictionaries are
    // told apart by their Type alone.
    if (dict == m_pCreator->m_pDocument->GetCatalog() || dict == m_pCreator->m_pEncryptDict) return false;
    const CQV_ByteString kind = dict->GetString("Type");
    if (kind.Equal("Page") || kind.Equal("Sig") || kind.Equal("DocTimeStamp")) return false;
  }
  return true;
}

bool RIRE_XRefStreamBuilder::SetMember(uint32_t objNum, uint32_t streamNum, uint32_t index) {
  // The table size is objNum + 1 held in an int32_t, so a number of 0x7FFFFFFF or more would
  // overflow it.
  if (objNum >= 0x7FFFFFFF) return false;
  const int32_t size = m_MemberStream.GetSize();
  if (static_cast<int32_t>(objNum) >= size) {
    const int32_t newSize = static_cast<int32_t>(objNum) + 1;
    if (!m_MemberStream.SetSize(newSize) || !m_MemberIndex.SetSize(newSize)) return false;
    // The new part is zeroed because entryFor reads a stream number of 0 as "not a member". With a
    // table of 10 entries, member 14 grows it to 15 and clears entries 10 to 14 before its own is
    // set.
    CoreMemSet(m_MemberStream.GetData() + size, 0, sizeof(uint32_t) * (newSize - size));
    CoreMemSet(m_MemberIndex.GetData() + size, 0, sizeof(uint32_t) * (newSize - size));
  }
  m_MemberStream.GetAt(static_cast<int32_t>(objNum)) = streamNum;
  m_MemberIndex.GetAt(static_cast<int32_t>(objNum)) = index;
  return true;
}

// Exactly one source is used: raw bytes when given, otherwise the object. The member's offset is
// the length of the text before it is appended, so number, offset and text must be added in this
// order.
bool RIRE_XRefStreamBuilder::AddMember(uint32_t objNum, const RIRE_Object* object, const uint8_t* raw,
                                       uint32_t size) {
  // Members, like every other number of the builder, are named as written.
  objNum = m_pCreator->WrittenNumber(objNum);
  if (!m_ObjectStream.m_MemberNumbers.Add(objNum) ||
      !m_ObjectStream.m_MemberOffsets.Add(static_cast<uint32_t>(m_ObjectStream.m_ObjectText.GetSize())))
    return false;
  if (raw) {
    if (!m_ObjectStream.m_ObjectText.AppendBlock(raw, static_cast<int32_t>(size))) return false;
  } else if (m_pCreator->m_bDenseNumbers) {
    // Renumbered references: the creator's own writer maps them; members are never encrypted
    // on their own.
    CQV_BinaryBuffer text;
    if (m_pCreator->WritePlainObject(object, text) < 0 ||
        !m_ObjectStream.m_ObjectText.AppendBlock(text.GetBuffer(), text.GetSize()))
      return false;
  } else {
    // The writer gets NamesAnObject as its test for references, with the creator passed through as
    // untyped context.
    const RIRE_ReferenceCheck check = {[](void* creator, uint32_t number) {
                                         return static_cast<RIRE_Creator*>(creator)->NamesAnObject(number);
                                       },
                                       m_pCreator};
    WriteObjectText(m_ObjectStream.m_ObjectText, object,
                    m_pCreator->IsLinearized() ? m_pCreator->GetObjNumMap() : nullptr, &check);
  }
  // Members are separated so that the last token of one cannot run into the next.
  if (!m_ObjectStream.m_ObjectText.AppendBlock("\r\n", 2)) return false;
  // The limits are tested after the member is in, so a single large object may carry the text past
  // the size limit; it is then flushed at once.
  if (m_ObjectStream.m_MemberNumbers.GetSize() >= m_pCreator->m_ObjectStreamCapacity ||
      m_ObjectStream.m_ObjectText.GetSize() >= kObjectStreamTextLimit) {
    // Registered only once its stream is written, so that an intermediate section never
    // lists a member whose object stream is still to come.
    if (!m_Registered.Add(objNum)) return false;
    return FlushObjectStream() && CheckIntermediate();
  }
  return m_Registered.Add(objNum);
}

// A loaded cross-reference stream of the source is skipped rather than refused: the save writes
// its own, and a refusal would make the creator write the old one as an ordinary object.
int32_t RIRE_XRefStreamBuilder::OfferObject(uint32_t objNum, RIRE_Object* object) {
  if (!object) return kObjectNotEligible;
  if (m_pCreator->IsLinearized() == 0 && object->GetType() == kPDFObjStream) {
    const RIRE_Dictionary* dict = static_cast<RIRE_Stream*>(object)->GetDict();
    if (dict && dict->GetString("Type").Equal("XRef")) return kObjectSkipped;
  }
  if (!IsEligible(objNum, object)) return kObjectNotEligible;
  return AddMember(objNum, object, nullptr, 0) ? kObjectPlaced : -1;
}

// Only the kept-out list is consulted, since there is no parsed object whose type could be tested.
// A null object tells AddMember to take the bytes.
int32_t RIRE_XRefStreamBuilder::OfferRawObject(uint32_t objNum, const uint8_t* data, uint32_t size) {
  void* value = nullptr;
  if (m_pCreator->m_KeptOutOfObjectStreams.GetCount() &&
      m_pCreator->m_KeptOutOfObjectStreams.Find(reinterpret_cast<void*>(static_cast<uintptr_t>(objNum)),
                                                value))
    return kObjectNotEligible;
  return AddMember(objNum, nullptr, data, size) ? kObjectPlaced : -1;
}

// objNum is the number as written. The call may itself write an object stream and a
// cross-reference stream at the current offset, so the object must be complete, endobj included,
// before it is made.
bool RIRE_XRefStreamBuilder::RegisterNumber(uint32_t objNum) {
  if (!m_Registered.Add(objNum)) return false;
  return CheckIntermediate();
}

bool RIRE_XRefStreamBuilder::CheckIntermediate() {
  // A full save never writes intermediate sections; its one cross-reference stream covers every
  // number from 0.
  if (!(m_pCreator->m_Flags & kCreateIncremental) || m_Registered.GetSize() < kIntermediateXRefCount)
    return true;
  return FlushObjectStream() && WriteXRefStream(false);
}

// The data begins with a header of "number offset" pairs, and /First gives its length. Members 12
// and 15, where the first has 20 bytes of text and a 2-byte separator, give "12 0 15 22 ", so
// /First is 11 and offsets count from there. An empty builder succeeds without writing anything.
bool RIRE_XRefStreamBuilder::FlushObjectStream() {
  const int32_t count = m_ObjectStream.m_MemberNumbers.GetSize();
  if (count == 0) return true;
  RIRE_Creator* creator = m_pCreator;
  uint32_t number = m_ObjectStream.m_StreamNumber;
  if (number == 0) number = creator->IsLinearized() ? creator->NewObjNum() : ++creator->m_LastObjNum;
  CQV_ByteTextBuffer header;
  for (int32_t i = 0; i < count; ++i) {
    header << CQV_ByteStringView(DecimalText(m_ObjectStream.m_MemberNumbers.GetAt(i))) << " "
           << CQV_ByteStringView(DecimalText(m_ObjectStream.m_MemberOffsets.GetAt(i))) << " ";
    // From here on the member is described by stream and index, and entryFor prefers that to any
    // offset recorded for the same number.
    if (!SetMember(m_ObjectStream.m_MemberNumbers.GetAt(i), number, static_cast<uint32_t>(i))) return false;
  }
  const int64_t start = creator->m_Offset;
  creator->m_OffsetTable.Set(number, start);
  if (start > creator->m_LargestOffset) creator->m_LargestOffset = start;
  if (!creator->WriteText(DecimalText(creator->IsLinearized() ? creator->MapObjNum(number) : number)) ||
      !creator->WriteText(" 0 obj\r\n<</Type /ObjStm /N ") || !creator->WriteText(DecimalText(count)) ||
      !creator->WriteText("/First ") || !creator->WriteText(DecimalText(header.GetSize())) ||
      !creator->WriteText("/Length "))
    return false;
  // When only embedded files are encrypted, object streams stay plain.
  RIRE_CryptoHandler* handler = creator->m_bEmbeddedFileOnly ? nullptr : creator->m_pCryptoHandler;
  // With neither compression nor encryption, header and text go out one after the other and need
  // no joined copy.
  if (!creator->m_bCompress && !handler) {
    if (!creator->WriteText(DecimalText(header.GetSize() + m_ObjectStream.m_ObjectText.GetSize())) ||
        !creator->WriteText(">>stream\r\n") ||
        !creator->WriteBytes(header.GetBuffer(), static_cast<uint64_t>(header.GetSize())) ||
        !creator->WriteBytes(m_ObjectStream.m_ObjectText.GetBuffer(),
                             static_cast<uint64_t>(m_ObjectStream.m_ObjectText.GetSize())))
      return false;
  } else {
    CQV_BinaryBuffer joined;
    if (!joined.AppendBlock(header.GetBuffer(), header.GetSize()) ||
        !joined.AppendBlock(m_ObjectStream.m_ObjectText.GetBuffer(), m_ObjectStream.m_ObjectText.GetSize()))
      return false;
    const uint8_t* data = joined.GetBuffer();
    uint32_t size = static_cast<uint32_t>(joined.GetSize());
    uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    bool compressed = false;
    if (creator->m_bCompress) {
      // Compression comes before encryption, as a reader decrypts first and then applies the
      // filter. If nothing was produced, the plain bytes are kept and /Filter is left out below.
      FlateCompressBlock(data, size, &packed, &packedSize);
      if (packed && packedSize) {
        data = packed;
        size = packedSize;
        compressed = true;
      }
    }
    uint8_t* sealed = nullptr;
    if (handler) {
      // EncryptedSize gives the room to allocate, while EncryptData updates sealedSize to the
      // length used for /Length. The object stream's own number and generation 0 go into the
      // encryption, so they must match the object header written above.
      const uint32_t room = handler->EncryptedSize(number, 0, data, size);
      sealed = static_cast<uint8_t*>(CoreMemAlloc(room ? room : 1));
      uint32_t sealedSize = room;
      if (!sealed || !handler->EncryptData(number, 0, data, size, sealed, sealedSize)) {
        CoreMemFree(sealed);
        CoreMemFree(packed);
        return false;
      }
      data = sealed;
      size = sealedSize;
    }
    const bool ok = creator->WriteText(DecimalText(size)) &&
                    (!compressed || creator->WriteText("/Filter /FlateDecode")) &&
                    creator->WriteText(">>stream\r\n") && creator->WriteBytes(data, size);
    CoreMemFree(sealed);
    CoreMemFree(packed);
    if (!ok) return false;
  }
  if (!creator->WriteText("\r\nendstream\r\nendobj\r\n")) return false;
  creator->m_SizeTable.Set(number, static_cast<uint32_t>(creator->m_Offset - start));
  m_ObjectStream.Clear();
  // The object stream itself also needs an entry, of type 1, in the next section. Its members were
  // registered when they were added.
  return m_Registered.Add(number);
}

// Writes one row: a type byte, field2 in width bytes and field3 in two, high byte first. Type 1,
// offset 0x12345 and generation 0 at width 4 become 01 00 01 23 45 00 00. A width above 8 would
// overrun the entry buffer.
void RIRE_XRefStreamBuilder::AppendEntry(uint8_t type, uint64_t field2, uint32_t field3, int32_t width) {
  uint8_t entry[1 + 8 + 2];
  int32_t length = 0;
  entry[length++] = type;
  for (int32_t b = width - 1; b >= 0; --b) entry[length++] = static_cast<uint8_t>(field2 >> (8 * b));
  entry[length++] = static_cast<uint8_t>(field3 >> 8);
  entry[length++] = static_cast<uint8_t>(field3);
  m_Data.AppendBlock(entry, length);
}

// The stream takes a new object number and lists itself, so its offset is fixed before the entries
// are built. FlushObjectStream must have run first, or waiting members would be listed by offsets
// where no such object stands.
bool RIRE_XRefStreamBuilder::WriteXRefStream(bool final) {
  RIRE_Creator* creator = m_pCreator;
  const bool incremental = (creator->m_Flags & kCreateIncremental) != 0;
  // The width must fit the highest offset in the section, this stream's own included; four bytes
  // reach 4294967295 and anything beyond takes five.
  if (creator->m_Offset > m_LargestOffset) m_LargestOffset = creator->m_Offset;
  if (creator->m_LargestOffset > m_LargestOffset) m_LargestOffset = creator->m_LargestOffset;
  const uint32_t streamNum = ++creator->m_LastObjNum;
  const int64_t streamOffset = creator->m_Offset;
  creator->m_OffsetTable.Set(streamNum, streamOffset);
  const int32_t width = m_LargestOffset > 4294967295LL ? 5 : 4;
  m_Data.Clear();

  // The order of the tests matters. WriteOldObject and the new-object loop record an offset for a
  // number before it is placed, so a member usually has one too and must be recognised first. A
  // number with no place at all becomes a free entry.
  auto entryFor = [&](uint32_t n) {
    if (n == streamNum) {
      AppendEntry(1, static_cast<uint64_t>(streamOffset), 0, width);
    } else if (n < static_cast<uint32_t>(m_MemberStream.GetSize()) &&
               m_MemberStream.GetAt(static_cast<int32_t>(n))) {
      AppendEntry(2, m_MemberStream.GetAt(static_cast<int32_t>(n)),
                  m_MemberIndex.GetAt(static_cast<int32_t>(n)), width);
    } else if (creator->m_OffsetTable.Get(n) > 0) {
      AppendEntry(1, static_cast<uint64_t>(creator->m_OffsetTable.Get(n)), creator->GetObjectGenNum(n),
                  width);
    } else {
      AppendEntry(0, 0, n == 0 ? 0xFFFF : 0, width);
    }
  };

  CQV_ByteTextBuffer index;
  if (incremental) {
    if (!m_Registered.Add(streamNum)) return false;
    // Sorted and without repeats, as runs of consecutive numbers.
    uint32_t* numbers = m_Registered.GetData();
    const int32_t count = m_Registered.GetSize();
    std::sort(numbers, numbers + count);
    int32_t i = 0;
    while (i < count) {
      int32_t j = i + 1;
      uint32_t run = 1;
      entryFor(numbers[i]);
      // Registered numbers 9, 4, 5, 5 and 12 are sorted to 4, 5, 5, 9, 12 and give the /Index "4 2
      // 9 1 12 1 ". A repeat moves j on but adds neither an entry nor to the run, so that counts
      // and rows agree.
      while (j < count && (numbers[j] == numbers[j - 1] || numbers[j] == numbers[j - 1] + 1)) {
        if (numbers[j] != numbers[j - 1]) {
          entryFor(numbers[j]);
          ++run;
        }
        ++j;
      }
      index << CQV_ByteStringView(DecimalText(numbers[i])) << " " << CQV_ByteStringView(DecimalText(run))
            << " ";
      i = j;
    }
  } else {
    for (uint32_t n = 0; n <= streamNum; ++n) entryFor(n);
    index << "0 " << CQV_ByteStringView(DecimalText(static_cast<int64_t>(streamNum) + 1));
  }
  m_Registered.RemoveAll();

  const int32_t entryWidth = 1 + width + 2;
  if (!creator->WriteText(DecimalText(streamNum)) || !creator->WriteText(" 0 obj\r\n<</Type /XRef/W[1 ") ||
      !creator->WriteText(DecimalText(width)) || !creator->WriteText(" 2]/Index[") ||
      !creator->WriteBytes(index.GetBuffer(), static_cast<uint64_t>(index.GetSize())) ||
      !creator->WriteText("]/Size ") || !creator->WriteText(DecimalText(static_cast<int64_t>(streamNum) + 1)))
    return false;
  // An offset of 0 means there is no earlier section to chain to.
  if (m_PreviousOffset > 0) {
    if (!creator->WriteText("/Prev ") || !creator->WriteText(DecimalText(m_PreviousOffset))) return false;
  }
  const uint8_t* data = m_Data.GetBuffer();
  uint32_t size = static_cast<uint32_t>(m_Data.GetSize());
  uint8_t* packed = nullptr;
  uint32_t packedSize = 0;
  if (creator->m_bCompress) {
    // One predictor column per byte of an entry, so that the rows line up with the entries.
    FlateCompressBlockWithPredictor(data, size, 12, 1, 8, entryWidth, &packed, &packedSize);
    if (packed && packedSize) {
      data = packed;
      size = packedSize;
      if (!creator->WriteText("/Filter /FlateDecode/DecodeParms<</Columns ") ||
          !creator->WriteText(DecimalText(entryWidth)) || !creator->WriteText("/Predictor 12>>")) {
        CoreMemFree(packed);
        return false;
      }
    }
  }
  bool ok = creator->WriteText("/Length ") && creator->WriteText(DecimalText(size));
  if (ok && final) {
    ok = creator->WriteXRefStreamTrailerEntries(packed != nullptr) >= 0;
    // An encryption dictionary that already has a number is named as written. A direct one was
    // given a number by the object stage, which GetEncryptObjNum returns.
    if (ok && creator->m_pEncryptDict) {
      uint32_t number = creator->m_pEncryptDict->GetObjNum();
      const uint32_t generation = number ? creator->GetWrittenGenNum(number) : 0;
      number = number ? creator->WrittenNumber(number) : creator->GetEncryptObjNum();
      ok = creator->WriteText("/Encrypt ") && creator->WriteText(DecimalText(number)) &&
           creator->WriteText(" ") && creator->WriteText(DecimalText(generation)) &&
           creator->WriteText(" R ");
    }
  }
  // The data is written without encryption even in an encrypted file, because a reader needs the
  // cross-reference before it can find the encryption dictionary.
  ok = ok && creator->WriteText(">>stream\r\n") && creator->WriteBytes(data, size) &&
       creator->WriteText("\r\nendstream\r\nendobj\r\n");
  CoreMemFree(packed);
  if (!ok) return false;
  // Later sections chain back to this one.
  m_PreviousOffset = streamOffset;
  if (final) creator->m_XRefOffset = streamOffset;
  return true;
}
