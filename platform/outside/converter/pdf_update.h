// What the stand-in converter needs of a PDF: a reader of the files LibreOffice writes (classic
// cross-reference tables, objects in plain syntax) that finds the trailer, the catalogue and
// the objects they name, and a writer that appends an incremental update (ISO 32000-1, 7.5.6)
// so that the bytes before it stay as LibreOffice wrote them. Files with cross-reference
// streams or encryption are refused with a reason; the stand-in does not need them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct PdfEntry;

struct PdfValue {
  enum Kind { Null, Boolean, Number, String, Name, Array, Dictionary, Reference };
  Kind kind = Null;
  std::string text;         // String: its bytes; Name: decoded, without the slash; Number, Boolean: the token
  uint32_t number = 0;      // Reference
  uint32_t generation = 0;  // Reference
  std::vector<PdfValue> items;    // Array
  std::vector<PdfEntry> entries;  // Dictionary, in the file's order
  std::string raw;                // the value as the file writes it

  // The entry of a dictionary, or null.
  const PdfValue* Find(std::string_view key) const;
};

// A dictionary entry (a pair of an incomplete type is not allowed inside the value it belongs to).
struct PdfEntry {
  std::string first;  // the key, decoded, without the slash
  PdfValue second;
};

struct PdfObject {
  PdfValue value;  // a stream's dictionary for a stream
  bool isStream = false;
  std::string data;  // a stream's bytes as stored (not decoded)
};

class PdfFile {
 public:
  // Reads the file and its cross-reference sections (the /Prev chain included); false with the
  // reason otherwise.
  bool Open(const std::string& path, std::string& why);

  const std::string& Bytes() const { return m_Bytes; }
  const PdfValue& Trailer() const { return m_Trailer; }
  int64_t StartXref() const { return m_StartXref; }
  // The first number that no section uses and the trailer's Size does not cover.
  uint32_t NextNumber() const;
  // The generation that the cross-reference gives the object (0 when it gives none).
  uint32_t Generation(uint32_t number) const;

  // The object of that number; false when it is missing or does not parse.
  bool Load(uint32_t number, PdfObject& object) const;
  // A reference's object, or a direct value as it is.
  bool Resolve(const PdfValue& value, PdfObject& object) const;

 private:
  bool ReadSections(std::string& why);

  std::string m_Bytes;
  std::map<uint32_t, std::pair<int64_t, uint32_t>> m_Entries;  // offset (-1: free) and generation
  PdfValue m_Trailer;
  int64_t m_StartXref = -1;
};

// A PDF string literal holding bytes; a text string (ISO 32000-1, 7.9.2.2): ASCII as a literal,
// anything else as UTF-16BE with its byte order mark.
std::string PdfLiteral(std::string_view bytes);
std::string PdfTextString(std::u16string_view text);
// "/Name" with the characters a name cannot hold written as #xx.
std::string PdfName(std::string_view name);

class PdfUpdate {
 public:
  explicit PdfUpdate(const PdfFile& file) : m_File(file) {}

  // An object of the update: a new one, or a new revision of one of the file's.
  void AddObject(uint32_t number, uint32_t generation, const std::string& body);
  // A stream object with the entries of its dictionary besides Length.
  void AddStream(uint32_t number, uint32_t generation, const std::string& entries, const std::string& data);

  // The file followed by the objects, a cross-reference section for them and a trailer with
  // these entries besides Size and Prev, written to path. False with the reason otherwise.
  bool WriteTo(const std::string& path, const std::string& trailerEntries, std::string& why) const;

 private:
  struct Added {
    uint32_t number;
    uint32_t generation;
    std::string body;
  };
  const PdfFile& m_File;
  std::vector<Added> m_Objects;
};
