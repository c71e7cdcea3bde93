/*
 * Finds named records in a CJK data file and turns them into CMaps and CID-to-Unicode tables that
 * one registry caches and owns. On a cache miss a new object is made and its record fetched
 * through FindEntry, which opens the data file if no package is open yet. Objects are cached even
 * when no record was found. GetCMap, LoadPredefined, FindEntry and GetPackage nest on one thread
 * while m_Lock is held, so the lock must be one that its owner can take again.
 */
#include "core/pdf/font/cmap_registry.h"

#include "core/codec/codec_interfaces.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/font/cmap_table.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/stream.h"

namespace {

constexpr char kSupportModule[] = "Eastern Asian Language Support";
constexpr char kDataFileName[] = "VPDFCJK.BIN";
constexpr uint32_t kHeaderSize = 20;
// Sizes the stack buffer in RIRE_CJKDataPackage::FindEntry; Open refuses larger entries, so a read
// of m_EntrySize bytes always fits.
constexpr uint32_t kMaxEntrySize = 128;
constexpr uint32_t kEntryMinimum = 73;  // name, offset at 64, size at 68, flag at 72
// No entry of the data file inflates beyond this; a larger claim is damage.
constexpr uint32_t kMaxInflatedSize = 64u << 20;

uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

class RIRE_ModuleManagerDataSource final : public IRIRE_CJKDataSource {
 public:
  CQV_ByteString GetDataFilePath() override {
    RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
    if (!manager) return CQV_ByteString();
    return manager->GetSupportFilePath(kSupportModule, kDataFileName);
  }
  int32_t RequestDataModule() override {
    RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
    return manager ? manager->RequestModule(kSupportModule) : 0;
  }
};

RIRE_ModuleManagerDataSource g_ModuleManagerSource;
RIRE_CMapRegistry* g_pProcessRegistry = nullptr;
CQV_Lock g_ProcessRegistryLock;
// Runs Init during static initialization, after the lock above is constructed. Get must not be
// called from another file's static initializers, whose order is not fixed.
struct ProcessLockInit {
  ProcessLockInit() { g_ProcessRegistryLock.Init(); }
} g_ProcessLockInit;

const char* const kCollectionNames[] = {nullptr, "GB1", "CNS1", "Japan1", "Korea1", "UCS"};

}  // namespace

int32_t CharsetFromCollectionName(const CQV_ByteStringView& name) {
  for (int32_t charset = 1; charset <= kCharsetUCS; ++charset) {
    const CQV_ByteStringView known(kCollectionNames[charset]);
    if (known.GetLength() == name.GetLength() &&
        CoreMemCompare(known.GetPtr(), name.GetPtr(), static_cast<size_t>(name.GetLength())) == 0)
      return charset;
  }
  return kCharsetNone;
}

const char* CollectionNameOfCharset(int32_t charset) {
  return charset >= 1 && charset <= kCharsetUCS ? kCollectionNames[charset] : nullptr;
}

// ---- Data file ------------------------------------------------------------------------------

RIRE_CJKDataPackage* RIRE_CJKDataPackage::Open(const CQV_ByteStringView& path) {
  if (path.IsEmpty()) return nullptr;
  const CQV_ByteString zeroTerminated(path);
  IQV_FileRead* file = CreateFileRead(zeroTerminated.c_str());
  if (!file) return nullptr;
  uint8_t header[kHeaderSize];
  const int64_t fileSize = file->GetSize();
  bool good = fileSize >= static_cast<int64_t>(kHeaderSize) && file->ReadBlockAt(header, 0, kHeaderSize) &&
              CoreMemCompare(header, "QVFC", 4) == 0;
  // The header may be unread when a check failed, so its fields are taken only when good. The
  // index end is computed in 64 bits: 3 entries of 80 bytes at offset 20 need a file of 260 bytes.
  const uint32_t count = good ? ReadLE32(header + 8) : 0;
  const uint32_t entrySize = good ? ReadLE32(header + 12) : 0;
  const uint32_t indexOffset = good ? ReadLE32(header + 16) : 0;
  // The whole index must lie inside the file and each entry must hold the fields read.
  if (good)
    good = entrySize >= kEntryMinimum && entrySize <= kMaxEntrySize &&
           static_cast<uint64_t>(indexOffset) + static_cast<uint64_t>(count) * entrySize <=
               static_cast<uint64_t>(fileSize);
  if (!good) {
    file->Release();
    return nullptr;
  }
  RIRE_CJKDataPackage* package = new RIRE_CJKDataPackage;
  if (!package) {
    file->Release();
    return nullptr;
  }
  package->m_pFile = file;
  package->m_FileSize = static_cast<uint64_t>(fileSize);
  package->m_EntryCount = count;
  package->m_EntrySize = entrySize;
  package->m_IndexOffset = indexOffset;
  return package;
}

RIRE_CJKDataPackage::~RIRE_CJKDataPackage() {
  if (m_pFile) m_pFile->Release();
}

// Reads the index entry by entry and takes the first name that matches; if that entry is damaged,
// the search ends there.
bool RIRE_CJKDataPackage::FindEntry(const CQV_ByteStringView& name, uint8_t*& data, uint32_t& size) {
  data = nullptr;
  size = 0;
  if (name.IsEmpty() || name.GetLength() >= 64) return false;
  uint8_t entry[kMaxEntrySize];
  for (uint32_t i = 0; i < m_EntryCount; ++i) {
    const int64_t at = static_cast<int64_t>(m_IndexOffset) + static_cast<int64_t>(i) * m_EntrySize;
    if (!m_pFile->ReadBlockAt(entry, at, m_EntrySize)) return false;
    // The zero after the name must match too, or "GBK-EUC-H" would also accept an entry whose name
    // merely begins with it.
    if (CoreMemCompare(entry, name.GetPtr(), static_cast<size_t>(name.GetLength())) != 0 ||
        entry[name.GetLength()] != 0)
      continue;
    const uint32_t offset = ReadLE32(entry + 64);
    const uint32_t stored = ReadLE32(entry + 68);
    const bool compressed = entry[72] != 0;
    if (static_cast<uint64_t>(offset) + stored > m_FileSize || stored == 0) return false;
    uint8_t* raw = static_cast<uint8_t*>(CoreMemAlloc(stored, kCoreMemQuietFailure));
    if (!raw) return false;
    if (!m_pFile->ReadBlockAt(raw, offset, stored)) {
      CoreMemFree(raw);
      return false;
    }
    if (!compressed) {
      data = raw;
      size = stored;
      return true;
    }
    RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
    ICodec_FlateModule* flate = manager ? manager->FlateCodec() : nullptr;
    uint8_t* inflated = nullptr;
    uint32_t inflatedSize = 0;
    // 0xFFFFFFFF marks a failed decode; using it for a missing codec as well sends both cases down
    // the same cleanup path.
    const uint32_t used =
        flate ? flate->FlateOrLzwDecode(0, raw, stored, 0, 0, 0, 0, 0, stored * 4, &inflated, &inflatedSize)
              : 0xFFFFFFFFu;
    CoreMemFree(raw);
    if (used == 0xFFFFFFFFu || !inflated || inflatedSize > kMaxInflatedSize) {
      CoreMemFree(inflated);
      return false;
    }
    data = inflated;
    size = inflatedSize;
    return true;
  }
  return false;
}

// ---- CID-to-Unicode tables --------------------------------------------------------------------

RIRE_CIDUnicodeTable::~RIRE_CIDUnicodeTable() {
  Clear();
}

// Drops the record but keeps the charset and the built-in table. m_pBody points into m_pRecord, so
// both must be reset together.
void RIRE_CIDUnicodeTable::Clear() {
  CoreMemFree(m_pRecord);
  m_pRecord = nullptr;
  m_RecordSize = 0;
  m_pBody = nullptr;
  m_FirstCID = m_LastCID = m_EntryWidth = 0;
}

// Owns data from the call on: it is freed on failure and otherwise kept until Clear. The old
// record goes first, so a failed attach leaves the table without one.
bool RIRE_CIDUnicodeTable::AttachRecord(uint8_t* data, uint32_t size) {
  Clear();
  if (!data) return false;
  if (size < 28 || CoreMemCompare(data, "QVMP", 4) != 0) {
    CoreMemFree(data);
    return false;
  }
  const uint32_t first = ReadLE32(data + 8);
  const uint32_t last = ReadLE32(data + 12);
  const uint32_t body = ReadLE32(data + 20);
  // UnicodeFromCID reads two bytes per entry, hence a width of at least 2. CIDs 0 to 99 at width 2
  // need 200 bytes from the body on; testing body <= size first keeps size - body from wrapping.
  const uint32_t width = ReadLE32(data + 24);
  // Every entry from the first to the last CID must lie inside the record.
  const bool good = last >= first && width >= 2 && body <= size &&
                    (static_cast<uint64_t>(last - first) + 1) * width <= size - body;
  if (!good) {
    CoreMemFree(data);
    return false;
  }
  m_pRecord = data;
  m_RecordSize = size;
  m_pBody = data + body;
  m_FirstCID = first;
  m_LastCID = last;
  m_EntryWidth = width;
  return true;
}

// UCS maps each CID to itself; otherwise the built-in table answers for CIDs below its count and
// the record for the rest. With first CID 100 and width 4, CID 103 is read at body offset 12. The
// final 0 means that neither covers the CID.
uint16_t RIRE_CIDUnicodeTable::UnicodeFromCID(uint16_t cid) const {
  if (m_Charset == kCharsetUCS) return cid;
  if (cid < m_BuiltinCount) return m_pBuiltin[cid];
  if (m_pBody && cid >= m_FirstCID && cid <= m_LastCID) {
    const uint8_t* entry = m_pBody + static_cast<uint64_t>(cid - m_FirstCID) * m_EntryWidth;
    return static_cast<uint16_t>(entry[0] | (entry[1] << 8));
  }
  return 0;
}

// ---- Registry ---------------------------------------------------------------------------------

RIRE_CMapRegistry::RIRE_CMapRegistry() {
  m_Lock.Init();
}

RIRE_CMapRegistry::~RIRE_CMapRegistry() {
  ReloadAll(false);
  delete m_pPackage;
  m_Lock.Destroy();
}

RIRE_CMapRegistry* RIRE_CMapRegistry::Get() {
  CQV_LockScope scope(&g_ProcessRegistryLock);
  if (!g_pProcessRegistry) g_pProcessRegistry = new RIRE_CMapRegistry;
  return g_pProcessRegistry;
}

void RIRE_CMapRegistry::DestroyProcessRegistry() {
  CQV_LockScope scope(&g_ProcessRegistryLock);
  delete g_pProcessRegistry;
  g_pProcessRegistry = nullptr;
}

void RIRE_CMapRegistry::SetDataSource(IRIRE_CJKDataSource* source) {
  CQV_LockScope scope(&m_Lock);
  // Only a different source closes the package and permits another prompt. Cached CMaps and tables
  // keep their contents until ReloadAll.
  if (source != m_pSource) {
    delete m_pPackage;
    m_pPackage = nullptr;
    m_PromptTried = 0;
  }
  m_pSource = source;
}

// A failed open is not remembered, so each call tries the path again while no package is open;
// only the prompt is limited to once per source.
RIRE_CJKDataPackage* RIRE_CMapRegistry::GetPackage(bool allowPrompt) {
  CQV_LockScope scope(&m_Lock);
  if (m_pPackage) return m_pPackage;
  IRIRE_CJKDataSource* source = m_pSource ? m_pSource : &g_ModuleManagerSource;
  m_pPackage = RIRE_CJKDataPackage::Open(source->GetDataFilePath().AsView());
  if (m_pPackage || !allowPrompt || m_PromptTried) return m_pPackage;
  // Set before asking, so a refusal counts too and a call back into the registry during the
  // request cannot prompt again.
  m_PromptTried = 1;
  if (!source->RequestDataModule()) return nullptr;
  m_pPackage = RIRE_CJKDataPackage::Open(source->GetDataFilePath().AsView());
  return m_pPackage;
}

bool RIRE_CMapRegistry::FindEntry(const CQV_ByteStringView& name, bool allowPrompt, uint8_t*& data,
                                  uint32_t& size) {
  CQV_LockScope scope(&m_Lock);
  data = nullptr;
  size = 0;
  RIRE_CJKDataPackage* package = GetPackage(allowPrompt);
  return package && package->FindEntry(name, data, size);
}

RIRE_CMapTable* RIRE_CMapRegistry::GetCMap(const CQV_ByteStringView& requested, bool allowPrompt) {
  CQV_LockScope scope(&m_Lock);
  CQV_ByteStringView name = requested;
  if (name.GetLength() > 0 && name[0] == '/')
    name = CQV_ByteStringView(name.GetPtr() + 1, name.GetLength() - 1);
  void* cached = nullptr;
  if (!name.IsEmpty() && m_CMaps.Find(name, cached) && cached) return static_cast<RIRE_CMapTable*>(cached);
  RIRE_CMapTable* table = new RIRE_CMapTable;
  if (!table) return nullptr;
  // The result is not checked: a table that failed to load is cached as well, and its name is not
  // looked up again before ReloadAll(true).
  table->LoadPredefined(this, name, allowPrompt);
  if (!name.IsEmpty()) {
    void** slot = m_CMaps.ValueSlot(name);
    if (!slot) {
      delete table;
      return nullptr;
    }
    *slot = table;
  }
  // An unnamed CMap is not cached; it is kept here so the registry still owns it.
  else {
    // The leading 0x01 byte lets ReloadAll tell this key from CMap names. A second empty request
    // gets the table stored by the first.
    void** slot = m_CMaps.ValueSlot(CQV_ByteStringView("\x01unnamed"));
    if (slot && *slot) {
      delete table;
      return static_cast<RIRE_CMapTable*>(*slot);
    }
    if (!slot) {
      delete table;
      return nullptr;
    }
    *slot = table;
  }
  return table;
}

void RIRE_CMapRegistry::LoadCIDTable(RIRE_CIDUnicodeTable* table, bool allowPrompt) {
  table->Clear();
  const char* collection = CollectionNameOfCharset(table->GetCharset());
  // After Clear only a built-in table can make IsLoaded true, and then no record is needed.
  // Charset 0 has no collection name and stays empty; charset 3 reads "CIDInfo_Japan1".
  if (!collection || table->IsLoaded()) return;
  CQV_ByteString entryName("CIDInfo_");
  entryName += collection;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (FindEntry(entryName.AsView(), allowPrompt, data, size)) table->AttachRecord(data, size);
}

RIRE_CIDUnicodeTable* RIRE_CMapRegistry::GetCIDUnicodeTable(int32_t charset, bool allowPrompt) {
  if (charset < 0 || charset > kCharsetUCS) return nullptr;
  CQV_LockScope scope(&m_Lock);
  if (m_CIDTables[charset]) return m_CIDTables[charset];
  RIRE_CIDUnicodeTable* table = new RIRE_CIDUnicodeTable(charset);
  if (!table) return nullptr;
  LoadCIDTable(table, allowPrompt);
  m_CIDTables[charset] = table;
  return table;
}

// With reload the objects stay at their addresses and only their contents change, so pointers held
// by callers remain valid; without it they dangle.
void RIRE_CMapRegistry::ReloadAll(bool reload) {
  CQV_LockScope scope(&m_Lock);
  void* position = m_CMaps.FirstPosition();
  while (position) {
    CQV_ByteString name;
    void* value = nullptr;
    m_CMaps.NextEntry(position, name, value);
    RIRE_CMapTable* table = static_cast<RIRE_CMapTable*>(value);
    if (!table) continue;
    if (reload) {
      // LoadPredefined allocates its lead-byte table without freeing an old one, so Reset must
      // come first. The unnamed table is only reset, as it has no name to load by.
      table->Reset();
      if (name.GetLength() > 0 && name[0] != 0x01) table->LoadPredefined(this, name.AsView(), false);
    } else {
      delete table;
    }
  }
  if (!reload) m_CMaps.Clear();
  for (int32_t charset = 0; charset <= kCharsetUCS; ++charset) {
    if (!m_CIDTables[charset]) continue;
    if (reload) {
      LoadCIDTable(m_CIDTables[charset], false);
    } else {
      delete m_CIDTables[charset];
      m_CIDTables[charset] = nullptr;
    }
  }
}
