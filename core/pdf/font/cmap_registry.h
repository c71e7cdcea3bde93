// The process-wide store of predefined CMaps and CID-to-Unicode tables, and the CJK data file
// they are read from ("VPDFCJK.BIN", the support file of the module "Eastern Asian Language
// Support"). The file is opened once, on first need; the host may be asked once per process to
// make the module available.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"

class IQV_FileRead;
class RIRE_CMapTable;

// Character collections (CMap charsets).
constexpr int32_t kCharsetNone = 0;
constexpr int32_t kCharsetGB1 = 1;
constexpr int32_t kCharsetCNS1 = 2;
constexpr int32_t kCharsetJapan1 = 3;
constexpr int32_t kCharsetKorea1 = 4;
constexpr int32_t kCharsetUCS = 5;

// "GB1", "CNS1", "Japan1", "Korea1", "UCS" to 1..5; any other name gives 0.
int32_t CharsetFromCollectionName(const CQV_ByteStringView& name);
// The collection name of charsets 1..5, else null.
const char* CollectionNameOfCharset(int32_t charset);

// Where the data file is and who can make it available. The default asks the module manager;
// tests and tools point the registry at a file of their own.
class IRIRE_CJKDataSource {
 public:
  virtual ~IRIRE_CJKDataSource() = default;
  virtual CQV_ByteString GetDataFilePath() = 0;
  // Asks the host to make the support module available; non-zero when it did.
  virtual int32_t RequestDataModule() = 0;
};

// The opened data file: its reader and the index read from its header.
class RIRE_CJKDataPackage : public CQV_Object {
 public:
  // Null when the file is missing, too short, or not tagged "QVFC", or its index lies outside it.
  static RIRE_CJKDataPackage* Open(const CQV_ByteStringView& path);
  ~RIRE_CJKDataPackage();
  RIRE_CJKDataPackage(const RIRE_CJKDataPackage&) = delete;
  RIRE_CJKDataPackage& operator=(const RIRE_CJKDataPackage&) = delete;

  // The (inflated) data of the named entry, owned by the caller (CoreMemFree); false when absent,
  // damaged or when memory runs out.
  bool FindEntry(const CQV_ByteStringView& name, uint8_t*& data, uint32_t& size);

 private:
  RIRE_CJKDataPackage() = default;

  IQV_FileRead* m_pFile = nullptr;
  uint64_t m_FileSize = 0;
  uint32_t m_EntryCount = 0;
  uint32_t m_EntrySize = 0;
  uint32_t m_IndexOffset = 0;
};

// The Unicode values of one character collection by CID.
class RIRE_CIDUnicodeTable : public CQV_Object {
 public:
  explicit RIRE_CIDUnicodeTable(int32_t charset) : m_Charset(charset) {}
  ~RIRE_CIDUnicodeTable();
  RIRE_CIDUnicodeTable(const RIRE_CIDUnicodeTable&) = delete;
  RIRE_CIDUnicodeTable& operator=(const RIRE_CIDUnicodeTable&) = delete;

  // Keeps the record when it is tagged "QVMP" and its body lies inside it (takes the data).
  bool AttachRecord(uint8_t* data, uint32_t size);
  void SetBuiltin(const uint16_t* table, uint32_t count) {
    m_pBuiltin = table;
    m_BuiltinCount = count;
  }
  void Clear();

  uint16_t UnicodeFromCID(uint16_t cid) const;
  bool IsLoaded() const { return m_BuiltinCount > 0 || m_pBody; }
  int32_t GetCharset() const { return m_Charset; }

 private:
  int32_t m_Charset;
  const uint16_t* m_pBuiltin = nullptr;
  uint32_t m_BuiltinCount = 0;
  uint8_t* m_pRecord = nullptr;
  uint32_t m_RecordSize = 0;
  const uint8_t* m_pBody = nullptr;
  uint32_t m_FirstCID = 0;
  uint32_t m_LastCID = 0;
  uint32_t m_EntryWidth = 0;
};

class RIRE_CMapRegistry : public CQV_Object {
 public:
  RIRE_CMapRegistry();
  ~RIRE_CMapRegistry();
  RIRE_CMapRegistry(const RIRE_CMapRegistry&) = delete;
  RIRE_CMapRegistry& operator=(const RIRE_CMapRegistry&) = delete;

  // The registry of the process (made on first use, destroyed by DestroyProcessRegistry).
  static RIRE_CMapRegistry* Get();
  static void DestroyProcessRegistry();

  // Not owned; null restores the module manager's support file and host request.
  void SetDataSource(IRIRE_CJKDataSource* source);

  RIRE_CJKDataPackage* GetPackage(bool allowPrompt);
  // The cached CMap of that name or a new one (also when its loading failed); a leading "/" is
  // dropped. The registry owns it.
  RIRE_CMapTable* GetCMap(const CQV_ByteStringView& name, bool allowPrompt);
  // The table of charsets 0..5 (null for others), made on first request; the registry owns it.
  RIRE_CIDUnicodeTable* GetCIDUnicodeTable(int32_t charset, bool allowPrompt);
  // Reads a data file entry (see RIRE_CJKDataPackage::FindEntry); false without a package.
  bool FindEntry(const CQV_ByteStringView& name, bool allowPrompt, uint8_t*& data, uint32_t& size);

  // reload false destroys every cached CMap and table; reload true loads each again by its name
  // or charset, without prompting (after the support module became available).
  void ReloadAll(bool reload);

  CQV_Lock* GetLock() { return &m_Lock; }

 private:
  void LoadCIDTable(RIRE_CIDUnicodeTable* table, bool allowPrompt);

  CQV_Lock m_Lock;
  int32_t m_PromptTried = 0;
  RIRE_CJKDataPackage* m_pPackage = nullptr;
  CQV_ByteStringMap m_CMaps;
  RIRE_CIDUnicodeTable* m_CIDTables[6] = {};
  IRIRE_CJKDataSource* m_pSource = nullptr;
};
