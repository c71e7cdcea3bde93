/*
 * Writes the end of a saved file: the cross-reference data, the trailer entries and the closing
 * startxref. XRefStage runs first and records m_XRefOffset, which TrailerStage prints later.
 * Classic tables are written by XRefStage itself; with object streams the builder writes a
 * cross-reference stream, and an update of a source that uses such streams gets its stream from
 * TrailerStage. Both stages rely on m_OffsetTable, m_NewObjNums and m_LastObjNum being filled by
 * then. They return the next stage number, or -1 on failure, and XRefStage returns 1 when paused.
 */
#include "core/pdf/writer/xref_writer.h"

#include <algorithm>
#include <cstdio>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/writer/object_stream_writer.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/buffer_archive.h"
#include "core/runtime/random.h"

namespace {

// The decimal digits of value, zero-padded to at least width, at out; returns the end.
char* PaddedDigits(char* out, uint64_t value, int width) {
  // The digits come out lowest first and are copied back in reverse. A 64-bit value has at most 20
  // of them, and the do loop gives zero its one digit. Value 7 at width 5 becomes 00007; a value
  // longer than width is written whole, not cut.
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = count; i < width; ++i) *out++ = '0';
  while (count) *out++ = digits[--count];
  return out;
}

}  // namespace

// One per object of every file written: the digits are made here, not through printf.
CQV_ByteString FormatInUseXRefEntry(int64_t offset, uint32_t generation) {
  char text[64];
  char* at = text;
  // Within this range an entry is exactly 20 bytes, as readers that index into the table expect:
  // offset 1234 with generation 0 gives "0000001234 00000 n" and the two line-end bytes. Offsets
  // outside it are written without padding.
  if (offset >= 0 && offset <= 4294967295LL) {
    at = PaddedDigits(at, static_cast<uint64_t>(offset), 10);
  } else {
    if (offset < 0) *at++ = '-';
    // Negating after the cast to unsigned keeps the lowest int64_t value from overflowing.
    at = PaddedDigits(at, offset < 0 ? 0 - static_cast<uint64_t>(offset) : static_cast<uint64_t>(offset), 1);
  }
  *at++ = ' ';
  at = PaddedDigits(at, generation, 5);
  CoreMemCopy(at, " n\r\n", 4);
  at += 4;
  return CQV_ByteString(text, static_cast<int32_t>(at - text));
}

// Has the same 20 bytes as an entry in use, so gaps in a subsection do not shift the entries after
// them.
CQV_ByteString FormatFreeXRefEntry() {
  return CQV_ByteString("0000000000 00000 f\r\n");
}

CQV_ByteString FormatXRefSubsectionHeader(uint32_t first, uint32_t count) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%u %u\r\n", first, count);
  return CQV_ByteString(text, length);
}

namespace {

// Trailer keys that the writer makes itself and never copies from the source trailer.
bool IsRegeneratedTrailerKey(const CQV_ByteString& key, bool forStream, bool compressed) {
  // /ID is on the list because it is written from m_pIdentifierArray alone; copying the source's
  // as well would give the dictionary the key twice.
  static const char* const kKeys[] = {"Encrypt", "Size", "Filter",  "Index", "Length",
                                      "Prev",    "W",    "XRefStm", "ID"};
  for (const char* name : kKeys)
    if (key.Equal(name)) return true;
  // In a stream dictionary /DecodeParms is dropped only when the new data is compressed, while the
  // classic case below drops it together with /Type.
  if (forStream && key.Equal("Type")) return true;
  if (forStream && compressed && key.Equal("DecodeParms")) return true;
  // A classic trailer never carries what only a stream dictionary means.
  if (!forStream && (key.Equal("DecodeParms") || key.Equal("Type"))) return true;
  return false;
}

// Appends two 32-bit words, lowest byte first, so 0x11223344 adds 44 33 22 11. Without a generator
// the words are computed from the seed, so the identifier is still filled.
void AppendRandomWords(CQV_ByteString& bytes, uint32_t seed) {
  CQV_RandomState* state = RandomCreate(seed);
  for (int32_t i = 0; i < 2; ++i) {
    const uint32_t word = state ? RandomNext(state) : seed * 2654435761u + static_cast<uint32_t>(i);
    for (int32_t b = 0; b < 4; ++b) bytes += static_cast<char>((word >> (8 * b)) & 0xFF);
  }
  if (state) RandomDestroy(state);
}

// Half of the bytes are seeded by the creator's address and half by the given seed, so two calls
// from one creator differ through the seed.
CQV_ByteString MakeIdentifierBytes(const void* creator, uint32_t seed) {
  CQV_ByteString bytes;
  AppendRandomWords(bytes, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(creator)));
  AppendRandomWords(bytes, seed);
  return bytes;
}

}  // namespace

// Does its work once per creator, since a second call finds the array and returns. A document
// without a first identifier gets a generated one, used for both places.
void RIRE_Creator::MakeIdentifierArray() {
  if (m_pIdentifierArray) return;
  CQV_ByteString first = m_pDocument->GetFirstIdentifier();
  CQV_ByteString second = m_pDocument->GetSecondIdentifier();
  if (first.IsEmpty()) {
    first = MakeIdentifierBytes(this, m_LastObjNum);
    second = first;
  }
  if (second.IsEmpty()) second = first;
  bool firstIsNew = true;
  if (m_pParser) {
    RIRE_Array* sourceIds = m_pParser->GetIdentifierArray();
    // The same first identifier as in the source marks the output as a later state of the same
    // document, so the first string stays and only the second is made anew.
    if (sourceIds && sourceIds->GetCount() > 0 && sourceIds->GetString(0).Equal(first)) {
      firstIsNew = false;
      second = MakeIdentifierBytes(this, m_LastObjNum - 1);
    }
  }
  // The source's own password security keys every object by the source's first identifier
  // (none when it had no /ID). A full save under a new one derives the keys again; an update
  // keeps the source's objects and so its keys, and must not name another identifier, since a
  // reader derives the keys of the whole file from the last trailer's /ID.
  const bool sourceKeys = firstIsNew && m_pParser && m_pEncryptDict && !m_bSecurityChanged;
  // Leaves m_pIdentifierArray null, and the trailer writers then leave /ID out.
  if (sourceKeys && (m_Flags & kCreateIncremental)) return;
  m_pIdentifierArray = RIRE_Array::Create();
  if (!m_pIdentifierArray) return;
  m_pIdentifierArray->Append(RIRE_String::Create(first, 1));
  m_pIdentifierArray->Append(RIRE_String::Create(second, 1));
  if (!sourceKeys) return;
  // sourceKeys required m_bSecurityChanged to be clear, so finding it set after this call means
  // that the call itself set it. Only then are the document's identifiers replaced.
  RekeyForNewIdentifier();
  // Later saves of this document write the identifier the keys now belong to.
  if (m_bSecurityChanged) {
    m_pDocument->m_FirstIdentifier = first;
    m_pDocument->m_SecondIdentifier = second;
  }
}

int32_t RIRE_Creator::WriteTrailerValue(const RIRE_Object* value) {
  if (value && value->GetType() == kPDFObjReference) {
    const RIRE_Reference* reference = static_cast<const RIRE_Reference*>(value);
    // The target is turned into its written number first, because GetObjectGenNum expects that
    // one. Without renumbering the reference keeps the generation it already carries.
    const uint32_t target = WrittenNumber(reference->GetTargetNumber());
    return WriteText(" ") && WriteText(DecimalText(target)) && WriteText(" ") &&
                   WriteText(
                       DecimalText(Renumbers() ? GetObjectGenNum(target) : reference->GetGeneration())) &&
                   WriteText(" R ")
               ? 1
               : -1;
  }
  // The text is built in memory and then sent through WriteBytes, which keeps m_Offset in step
  // with the output.
  CQV_BinaryBuffer text;
  if (WritePlainObject(value, text) < 0) return -1;
  return WriteBytes(text.GetBuffer(), static_cast<uint64_t>(text.GetSize())) ? 1 : -1;
}

int32_t RIRE_Creator::WriteXRefStreamTrailerEntries(int32_t compressed) {
  const int64_t start = m_Offset;
  // The trailer of a rebuilt source is not used; /Root and /Info are then made from the document's
  // own catalog and information dictionary.
  RIRE_Dictionary* trailer = m_pParser && !m_pParser->IsRebuilt() ? m_pParser->GetTrailer() : nullptr;
  if (trailer) {
    void* position = trailer->GetFirstPosition();
    while (position) {
      CQV_ByteString key;
      const RIRE_Object* value = trailer->GetNextEntry(position, key);
      // GetNextEntry has already moved position on, so skipping a key cannot stall the loop.
      if (IsRegeneratedTrailerKey(key, true, compressed != 0)) continue;
      if (!WriteText("/") || !WriteText(EncodeNameEscapes(key)) || WriteTrailerValue(value) < 0) return -1;
    }
  } else {
    RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
    const uint32_t root = catalog ? catalog->GetObjNum() : 0;
    const uint32_t rootWritten = WrittenNumber(root);
    if (!WriteText("\r\n/Root ") || !WriteText(DecimalText(rootWritten)) || !WriteText(" ") ||
        !WriteText(DecimalText(GetWrittenGenNum(root))) || !WriteText(" R\r\n"))
      return -1;
    if (RIRE_Dictionary* info = m_pDocument->GetInfo()) {
      const uint32_t number = info->GetObjNum();
      // A dictionary with number 0 is not an indirect object and cannot be referenced, so /Info is
      // left out.
      if (number) {
        const uint32_t written = WrittenNumber(number);
        if (!WriteText("/Info ") || !WriteText(DecimalText(written)) || !WriteText(" ") ||
            !WriteText(DecimalText(GetWrittenGenNum(number))) || !WriteText(" R\r\n"))
          return -1;
      }
    }
  }
  if (m_pIdentifierArray && (!WriteText("/ID") || WriteTrailerValue(m_pIdentifierArray) < 0)) return -1;
  // The length is taken from the movement of m_Offset, so everything above has to go through the
  // counting write methods.
  return static_cast<int32_t>(m_Offset - start);
}

// Can be entered again after a pause: m_Stage tells which kind of table is under way and m_Cursor
// where to go on. In stage 81 the cursor is an object number, in stages 82 and 83 an index into
// the list.
int32_t RIRE_Creator::XRefStage(IQV_PauseCheck* pause) {
  const bool incremental = (m_Flags & kCreateIncremental) != 0;
  if (m_Stage == 80) {
    m_XRefOffset = m_Offset;
    if (m_Flags & kCreateObjectStreams) {
      if (!m_pXRefStream || !m_pXRefStream->FlushObjectStream()) return -1;
      // Flushing writes the last object stream and moves m_Offset, so the offset taken above is
      // out of date and startxref would point to that object stream.
      m_XRefOffset = m_Offset;
      if (!m_pXRefStream->WriteXRefStream(true)) return -1;
      return 90;
    }
    // The source's sections are cross-reference streams, so nothing is written here; TrailerStage
    // writes the stream and its dictionary as one object.
    if (incremental && SourceChainUsable() && m_pParser->m_bXRefStream) return 90;
    if (!WriteText("xref\r\n")) return -1;
    m_Cursor = 0;
    m_Stage = (incremental && SourceChainUsable()) ? 82 : 81;
  }
  // The cursor is 0 only before the first entry is written, so a resumed save does not build the
  // list again.
  if (m_Stage == 81 && incremental && m_Cursor == 0) {
    // An update that cannot chain to the source's sections lists every object of the file, in
    // runs of the numbers in use: the source's /Size may name a number far above any object.
    m_TableNumbers.RemoveAll();
    const uint32_t tableSize = m_pParser ? static_cast<uint32_t>(m_pParser->m_ObjectTypes.GetSize()) : 0;
    for (uint32_t n = 1; n < tableSize; ++n)
      if (m_OffsetTable.Get(n) && !m_TableNumbers.Add(n)) return -1;
    // Numbers below tableSize were covered by the loop above, so only those past the source's
    // table are added. An offset of 0 means that nothing is recorded for the number.
    for (int32_t i = 0; i < m_NewObjNums.GetSize(); ++i) {
      const uint32_t n = m_NewObjNums.GetAt(i);
      if (n >= tableSize && m_OffsetTable.Get(n) && !m_TableNumbers.Add(n)) return -1;
    }
    uint32_t* numbers = m_TableNumbers.GetData();
    const int32_t count = m_TableNumbers.GetSize();
    // std::unique removes only neighbouring duplicates, so the sort has to come first; the run
    // search further down also needs ascending numbers.
    std::sort(numbers, numbers + count);
    m_TableNumbers.SetSize(static_cast<int32_t>(std::unique(numbers, numbers + count) - numbers));
    // Ordinary files keep their one subsection, and so their bytes.
    const int32_t used = m_TableNumbers.GetSize();
    // With 100 numbers in use the limit is 65736: a higher m_LastObjNum switches to separate runs,
    // anything up to it keeps one table with free entries in the gaps. The 2ull makes the sum
    // 64-bit, so it cannot wrap.
    if (static_cast<uint64_t>(m_LastObjNum) > 2ull * used + 65536) {
      // /Size is one above the highest number the file holds.
      m_LastObjNum = used ? m_TableNumbers.GetAt(used - 1) : 0;
      m_Stage = 83;
    }
  }
  if (m_Stage == 81) {
    // In a linearized file this table stops just before the first-page section.
    const uint32_t last = IsLinearized() ? GetFirstPageSectionStart() - 1 : m_LastObjNum;
    if (m_Cursor == 0) {
      // The count is last + 1 because the subsection starts at object 0, the head of the free
      // list, whose entry is written here and not in the loop.
      if (!WriteText(FormatXRefSubsectionHeader(0, last + 1)) || !WriteText("0000000000 65535 f\r\n"))
        return -1;
      m_Cursor = 1;
    }
    for (uint32_t n = static_cast<uint32_t>(m_Cursor); n <= last; ++n) {
      const int64_t offset = m_OffsetTable.Get(n);
      const CQV_ByteString entry =
          offset ? FormatInUseXRefEntry(offset, GetObjectGenNum(n)) : FormatFreeXRefEntry();
      if (!WriteText(entry)) return -1;
      // The cursor is set to the following number because entry n is already out; no pause is
      // offered after the last entry, where the stage is finished anyway.
      if (n < last && pause && pause->ShouldPause()) {
        m_Cursor = static_cast<int32_t>(n + 1);
        return 1;
      }
    }
    m_Progress = 90;
    return 90;
  }
  // Stage 82: the numbers written by this update; stage 83: every number in use.
  const CQV_TypedArray<uint32_t>& list = m_Stage == 83 ? m_TableNumbers : m_NewObjNums;
  const int32_t count = list.GetSize();
  if (count == 0) {
    // With nothing to list, an empty subsection still follows the xref keyword.
    if (!WriteText("0 0\r\n")) return -1;
    m_Progress = 90;
    return 90;
  }
  int32_t i = m_Cursor;
  while (i < count) {
    // Finds the end of a run of consecutive numbers: 3, 4, 5, 9 gives the subsections "3 3" and "9
    // 1".
    int32_t j = i + 1;
    while (j < count && list.GetAt(j) == list.GetAt(j - 1) + 1) ++j;
    const uint32_t first = list.GetAt(i);
    // A run starting at 1 is widened to take in object 0, so 1, 2 becomes "0 3" with the free-list
    // head first.
    if (first == 1) {
      if (!WriteText(FormatXRefSubsectionHeader(0, static_cast<uint32_t>(j - i + 1))) ||
          !WriteText("0000000000 65535 f\r\n"))
        return -1;
    } else if (!WriteText(FormatXRefSubsectionHeader(first, static_cast<uint32_t>(j - i)))) {
      return -1;
    }
    for (int32_t k = i; k < j; ++k) {
      const uint32_t n = list.GetAt(k);
      // The entry carries the object's own generation, so references to it keep resolving.
      if (!WriteText(FormatInUseXRefEntry(m_OffsetTable.Get(n), GetObjectGenNum(n)))) return -1;
    }
    i = j;
    // A pause is possible only between runs, because the header just written has already promised
    // the whole run; it is asked for only when the index is a multiple of 100.
    if (i < count && i % 100 == 0 && pause && pause->ShouldPause()) {
      m_Cursor = i;
      return 1;
    }
  }
  m_Progress = 90;
  return 90;
}

int32_t RIRE_Creator::TrailerStage(IQV_PauseCheck*) {
  const bool incremental = (m_Flags & kCreateIncremental) != 0;
  // With object streams the cross-reference stream was already written in XRefStage, so only
  // startxref and the end marker remain.
  if (!(m_Flags & kCreateObjectStreams)) {
    const bool streamCase = incremental && SourceChainUsable() && m_pParser->m_bXRefStream;
    uint32_t streamNum = 0;
    if (streamCase) {
      // The cross-reference stream is itself an object and takes the first number above all
      // others. Its offset is taken before its header is written, and startxref must name exactly
      // that place.
      streamNum = m_LastObjNum + 1;
      m_XRefOffset = m_Offset;
      if (!WriteText(DecimalText(streamNum)) || !WriteText(" 0 obj\r\n<<")) return -1;
    } else if (!WriteText("trailer\r\n<<")) {
      return -1;
    }
    RIRE_Dictionary* trailer = m_pParser && !m_pParser->IsRebuilt() ? m_pParser->GetTrailer() : nullptr;
    if (trailer) {
      void* position = trailer->GetFirstPosition();
      while (position) {
        CQV_ByteString key;
        const RIRE_Object* value = trailer->GetNextEntry(position, key);
        // The classic rules are used even for a stream, so the source's /Type is dropped and
        // written again below.
        if (IsRegeneratedTrailerKey(key, false, false)) continue;
        if (!WriteText("/") || !WriteText(EncodeNameEscapes(key)) || WriteTrailerValue(value) < 0) return -1;
      }
      if (streamCase && !WriteText("/Type /XRef ")) return -1;
    } else {
      RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
      const uint32_t root = catalog ? catalog->GetObjNum() : 0;
      if (!WriteText("\r\n/Root ") || !WriteText(DecimalText(WrittenNumber(root))) || !WriteText(" ") ||
          !WriteText(DecimalText(GetWrittenGenNum(root))) || !WriteText(" R\r\n"))
        return -1;
      if (streamCase && !WriteText("/Type /XRef ")) return -1;
      if (RIRE_Dictionary* info = m_pDocument->GetInfo()) {
        const uint32_t number = info->GetObjNum();
        if (number &&
            (!WriteText("/Info ") || !WriteText(DecimalText(WrittenNumber(number))) || !WriteText(" ") ||
             !WriteText(DecimalText(GetWrittenGenNum(number))) || !WriteText(" R\r\n")))
          return -1;
      }
    }
    if (m_pEncryptDict) {
      uint32_t number = m_pEncryptDict->GetObjNum();
      // A dictionary without an object number of its own is referred to by the number
      // GetEncryptObjNum gives, with generation 0. A linearized file uses that number in either
      // case.
      if (number == 0 || IsLinearized()) {
        number = GetEncryptObjNum();
      } else if (m_bDenseNumbers) {
        number = MapObjNum(number);
      }
      if (!WriteText("/Encrypt ") || !WriteText(DecimalText(number)) || !WriteText(" ") ||
          !WriteText(
              DecimalText(m_pEncryptDict->GetObjNum() ? GetWrittenGenNum(m_pEncryptDict->GetObjNum()) : 0)) ||
          !WriteText(" R "))
        return -1;
    }
    const uint32_t last = IsLinearized() ? GetFirstPageSectionStart() - 1 : m_LastObjNum;
    // /Size is one above the highest number: with last at 10 it is 11, or 12 when the
    // cross-reference stream takes number 11.
    if (!WriteText("/Size ") || !WriteText(DecimalText(static_cast<int64_t>(last) + (streamCase ? 2 : 1))))
      return -1;
    if (incremental && SourceChainUsable()) {
      const int64_t previous = m_pParser->GetLastXRefOffset();
      if (!WriteText("/Prev ") || !WriteText(DecimalText(previous < 0 ? 0 : previous))) return -1;
    }
    if (m_pIdentifierArray && (!WriteText("/ID") || WriteTrailerValue(m_pIdentifierArray) < 0)) return -1;
    if (streamCase) {
      // Type 1 for every entry: offset, then the generation. Its own entry comes last.
      const bool wide = m_Offset > 4294967295LL;
      const int32_t offsetWidth = wide ? 8 : 4;
      uint32_t largestGeneration = 0;
      for (int32_t i = 0; i < m_NewObjNums.GetSize(); ++i) {
        const uint32_t generation = GetObjectGenNum(m_NewObjNums.GetAt(i));
        if (generation > largestGeneration) largestGeneration = generation;
      }
      // The widths go out in /W before any entry exists, so the largest generation has to be found
      // beforehand. Two bytes hold up to 65535.
      const int32_t generationWidth = largestGeneration > 255 ? 2 : 1;
      // A width of 0 for the first field means that the type is not stored and readers take it as
      // 1.
      if (!WriteText(wide ? "/W[0 8 " : "/W[0 4 ") || !WriteText(DecimalText(generationWidth)) ||
          !WriteText("]/Index["))
        return -1;
      // The entries are gathered here while /Index goes straight to the output, because /Length
      // must be known before the data. Both are filled in the same pass, which keeps their order
      // the same.
      CQV_BinaryBuffer data;
      const int32_t count = m_NewObjNums.GetSize();
      for (int32_t i = 0; i <= count; ++i) {
        const uint32_t n = i < count ? m_NewObjNums.GetAt(i) : streamNum;
        const int64_t offset = i < count ? m_OffsetTable.Get(n) : m_XRefOffset;
        const uint32_t generation = i < count ? GetObjectGenNum(n) : 0;
        // Each number forms a subsection of its own, so the list needs no runs.
        if (!WriteText(DecimalText(n)) || !WriteText(" 1 ")) return -1;
        uint8_t entry[10];
        int32_t length = 0;
        // Numbers are stored highest byte first: offset 0x1234 with generation 0 and widths 4 and
        // 1 becomes 00 00 12 34 00. The longest entry, 8 and 2 bytes, just fills the array.
        for (int32_t b = offsetWidth - 1; b >= 0; --b)
          entry[length++] = static_cast<uint8_t>(offset >> (8 * b));
        if (generationWidth == 2) entry[length++] = static_cast<uint8_t>(generation >> 8);
        entry[length++] = static_cast<uint8_t>(generation);
        if (!data.AppendBlock(entry, length)) return -1;
      }
      if (!WriteText("]/Length ") || !WriteText(DecimalText(data.GetSize())) || !WriteText(">>stream\r\n") ||
          !WriteBytes(data.GetBuffer(), static_cast<uint64_t>(data.GetSize())) ||
          !WriteText("\r\nendstream\r\nendobj"))
        return -1;
    } else if (!WriteText(">>")) {
      return -1;
    }
  }
  // A linearized file is entered through its first-page table, not through the one written last.
  const int64_t startxref = IsLinearized() ? GetFirstPageXRefOffset() : m_XRefOffset;
  if (!WriteText("\r\nstartxref\r\n") || !WriteText(DecimalText(startxref)) || !WriteText("\r\n%%EOF\r\n"))
    return -1;
  // Buffered bytes may reach the output only now, so a failure here must still fail the save.
  if (!static_cast<IQV_BufferArchive*>(m_pArchive)->Flush()) return -1;
  m_Progress = 99;
  return 100;
}
