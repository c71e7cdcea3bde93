#include "core/pdf/document/pdf_parser.h"

#include "core/pdf/document/public_key_security_handler.h"

#include <algorithm>

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/raw_object.h"
#include "core/pdf/document/reparse.h"
#include "core/pdf/document/standard_security_handler.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/text_number.h"

namespace {

uint32_t ManagerBufferSize() {
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  return manager ? manager->GetFileBufferSize() : kDefaultFileBufferSize;
}

bool IsDigit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

bool IsCompressingFilter(const CQV_ByteStringView& name) {
  static const char* const kNames[] = {"FlateDecode", "Fl", "LZWDecode", "LZW", "RunLengthDecode", "RL"};
  for (const char* candidate : kNames)
    if (CQV_ByteString(name) == candidate) return true;
  return false;
}

bool HasAllLinearizationKeys(const RIRE_Dictionary* dict) {
  static const char* const kKeys[] = {"Linearized", "L", "H", "O", "E", "N", "T"};
  for (const char* key : kKeys)
    if (!dict->HasKey(key)) return false;
  return true;
}

}  // namespace

RIRE_Parser::RIRE_Parser()
    : RIRE_CrossReference(ManagerBufferSize()),
      m_pDocument(nullptr),
      m_bOwnsFile(1),
      m_pEncryptDict(nullptr),
      m_pSecurityHandler(nullptr),
      m_pCryptoHandler(nullptr),
      m_StreamLimits{kMaxStreamInMemory, kMaxStreamsInMemoryTotal} {
  m_LinearizedFirstSection = -1;
}

RIRE_Parser::~RIRE_Parser() {
  CloseParser(false);
  ClearRecipients();
}

void RIRE_Parser::SetPassword(const CQV_ByteStringView& password) {
  m_Password = CQV_ByteString(password);
}

int32_t RIRE_Parser::StartParse(const WCHAR* path, bool reparse) {
  IQV_FileRead* file = path ? CreateFileRead(path) : nullptr;
  if (!file) return kParseFileError;
  return StartParse(file, reparse, true);
}

int32_t RIRE_Parser::FindHeaderOffset(IQV_FileRead* file) {
  uint8_t window[kHeaderSearchLimit + 4];
  const int64_t size = file->GetSize();
  if (size < 4) return -1;
  const int64_t wanted = std::min<int64_t>(size, sizeof(window));
  if (!file->ReadBlockAt(window, 0, static_cast<uint64_t>(wanted))) return -1;
  for (int64_t offset = 0; offset + 4 <= wanted; ++offset) {
    if (window[offset] == '%' && window[offset + 1] == 'P' && window[offset + 2] == 'D' &&
        window[offset + 3] == 'F')
      return static_cast<int32_t>(offset);
  }
  return -1;
}

int32_t RIRE_Parser::StartParse(IQV_FileRead* file, bool reparse, bool ownFile) {
  CloseParser(reparse);
  m_bXRefStream = 0;
  m_LastXRefOffset = 0;
  m_bOwnsFile = ownFile ? 1 : 0;
  // The plain metadata stream of an earlier file says nothing about this one.
  m_Syntax.m_UnencryptedStreamObjNum = 0;
  if (!file) return kParseFormatError;

  const int32_t headerOffset = FindHeaderOffset(file);
  if (headerOffset < 0) {
    if (ownFile) file->Release();
    return kParseFormatError;
  }
  if (!reparse) m_FileVersion = 0;
  if (!m_Syntax.InitParser(file, static_cast<uint32_t>(headerOffset), m_StreamLimits))
    return kParseFormatError;

  uint8_t byte = 0;
  if (!m_Syntax.ReadByteAt(5, byte)) return kParseFormatError;
  if (IsDigit(byte)) m_FileVersion = static_cast<uint32_t>(byte - '0') * 10;
  if (!m_Syntax.ReadByteAt(7, byte)) return kParseFormatError;
  if (IsDigit(byte)) m_FileVersion += static_cast<uint32_t>(byte - '0');
  if (m_Syntax.GetFileSize() < static_cast<int64_t>(headerOffset) + 9) return kParseFormatError;

  DetectLinearization();

  if (!reparse) {
    m_pDocument = new RIRE_Document(this);
    if (!m_pDocument) return kParseFormatError;
  }
  m_pDocHolder = m_pDocument;

  // Whether this load had to rebuild; a rebuild of an earlier file does not count.
  const int32_t rebuiltBefore = m_bRebuilt;
  m_bRebuilt = 0;
  FindAndLoadCrossReference();
  const bool rebuilt = m_bRebuilt != 0;
  if (!rebuilt) m_bRebuilt = rebuiltBefore;

  int32_t result = SetupSecurity();
  if (result != kParseSuccess) return result;

  if (m_pDocument) {
    m_pDocument->LoadCatalog();
    if (!CatalogUsable()) {
      if (rebuilt) return kParseFormatError;
      ReleaseSecurity();
      RebuildCrossReference();
      result = SetupSecurity();
      if (result != kParseSuccess) return result;
      m_pDocument->LoadCatalog();
      if (!CatalogUsable()) return kParseFormatError;
    }
  }

  SortOffsets();

  if (GetRootNumber() == 0) {
    ReleaseSecurity();
    RebuildCrossReference();
    if (GetRootNumber() == 0) return kParseFormatError;
    result = SetupSecurity();
    if (result != kParseSuccess) return result;
  }

  if (reparse && m_pDocument) m_pDocument->RebindFileStreams();

  if (m_pSecurityHandler && m_pSecurityHandler->EncryptsMetadata()) {
    if (m_pDocument) m_pDocument->RaiseLastNumberToFile();
    return kParseSuccess;
  }
  if (m_pSecurityHandler) {
    RIRE_Object* metadata =
        m_pDocument && m_pDocument->m_pCatalog ? m_pDocument->m_pCatalog->GetItem("Metadata") : nullptr;
    if (metadata && metadata->GetType() == kPDFObjReference)
      m_Syntax.m_UnencryptedStreamObjNum = static_cast<RIRE_Reference*>(metadata)->GetTargetNumber();
  }
  MarkCompressedMetadata();
  if (m_pDocument) m_pDocument->RaiseLastNumberToFile();
  return kParseSuccess;
}

bool RIRE_Parser::CatalogUsable() {
  return m_pDocument && m_pDocument->m_pCatalog && m_pDocument->GetPageCount() > 0;
}

void RIRE_Parser::MarkCompressedMetadata() {
  if (!m_pDocument || !m_pDocument->m_pCatalog) return;
  RIRE_Stream* metadata = m_pDocument->m_pCatalog->GetStream("Metadata");
  RIRE_Dictionary* dict = metadata ? metadata->GetDict() : nullptr;
  RIRE_Object* filter = dict ? dict->GetResolvedItem("Filter") : nullptr;
  if (!filter) return;
  bool compressed = false;
  if (filter->GetType() == kPDFObjName) {
    compressed = IsCompressingFilter(static_cast<RIRE_Name*>(filter)->GetContent().AsView());
  } else if (filter->GetType() == kPDFObjArray) {
    RIRE_Array* filters = static_cast<RIRE_Array*>(filter);
    for (int32_t i = 0; i < filters->GetCount() && !compressed; ++i) {
      RIRE_Object* element = filters->GetResolvedItem(i);
      if (element && element->GetType() == kPDFObjName)
        compressed = IsCompressingFilter(static_cast<RIRE_Name*>(element)->GetContent().AsView());
    }
  }
  if (compressed) m_pDocument->m_bCompressedMetadata = 1;
}

void RIRE_Parser::DetectLinearization() {
  if (m_Syntax.GetFileSize() < 4096) return;
  RIRE_SyntaxPositionSaver restore(&m_Syntax);
  m_Syntax.SetPosition(9);
  bool isNumber = false;
  const CQV_ByteString numberWord = m_Syntax.NextWord(isNumber);
  if (!isNumber) return;
  const uint32_t objNum = static_cast<uint32_t>(TextToInt64(numberWord.c_str()));
  const CQV_ByteString generationWord = m_Syntax.NextWord(isNumber);
  if (!isNumber) return;
  int64_t generationValue = TextToInt64(generationWord.c_str());
  if (generationValue < 0 || generationValue > 0xFFFFFFFE) generationValue = 0xFFFFFFFE;
  const uint32_t generation = static_cast<uint32_t>(generationValue);
  const int64_t beforeKeyword = m_Syntax.GetPosition();
  if (m_Syntax.NextKeyword() != "obj") {
    m_Syntax.SetPosition(beforeKeyword);
    return;
  }
  RIRE_Object* object = m_Syntax.ReadObject(nullptr, objNum, generation, nullptr, true);
  if (!object) return;
  RIRE_Dictionary* dict =
      object->GetType() == kPDFObjDictionary ? static_cast<RIRE_Dictionary*>(object) : nullptr;
  if (dict && HasAllLinearizationKeys(dict)) {
    m_Syntax.NextWord(isNumber);
    RIRE_Object* linearized = dict->GetItem("Linearized");
    RIRE_Object* length = dict->GetItem("L");
    if (linearized && linearized->GetType() == kPDFObjNumber && linearized->GetInteger() == 1 && length &&
        length->GetType() == kPDFObjNumber && length->GetInteger64() == m_Syntax.GetFileSize()) {
      RIRE_Object* table = dict->GetItem("T");
      if (table && table->GetType() == kPDFObjNumber) m_LastXRefOffset = table->GetInteger64();
      m_bLinearized = 1;
    }
  }
  // The dictionary is read again through the holder whenever it is needed.
  object->Destroy();
}

void RIRE_Parser::ReleaseSecurity() {
  delete m_pCryptoHandler;
  m_pCryptoHandler = nullptr;
  m_Syntax.m_pCryptoHandler = nullptr;
  delete m_pSecurityHandler;
  m_pSecurityHandler = nullptr;
}

int32_t RIRE_Parser::SetupSecurity() {
  ReleaseSecurity();
  m_pEncryptDict = nullptr;
  RIRE_Dictionary* trailer = GetTrailer();
  if (!trailer) return kParseFormatError;

  RIRE_Object* encrypt = trailer->GetItem("Encrypt");
  if (encrypt && encrypt->GetType() == kPDFObjDictionary) {
    m_pEncryptDict = static_cast<RIRE_Dictionary*>(encrypt);
  } else if (encrypt && encrypt->GetType() == kPDFObjReference && m_pDocument) {
    RIRE_Object* target =
        m_pDocument->GetObjectByNumber(static_cast<RIRE_Reference*>(encrypt)->GetTargetNumber());
    m_pEncryptDict = target ? target->GetDict() : nullptr;
  }
  if (!m_pEncryptDict) return kParseSuccess;

  const CQV_ByteString filter = m_pEncryptDict->GetString("Filter");
  RIRE_SecurityHandler* handler = nullptr;
  int32_t refusal = kParseHandlerError;
  if (filter == "Standard") {
    handler = new RIRE_StandardSecurityHandler;
    refusal = kParsePasswordError;
  } else if (filter == "Adobe.PubSec") {
    LoadRecipients();
    RIRE_PubKeySecurityHandler* pubKey = new RIRE_PubKeySecurityHandler;
    if (pubKey) pubKey->SetRecipientSource(&m_Recipients, &m_PresetEnvelopeContent);
    handler = pubKey;
    refusal = kParseCertificateError;
  } else {
    RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
    if (manager) {
      handler = manager->MakeSecurityHandler(filter.AsView());
      if (!handler && manager->GetHandlerMissingCallback()) {
        manager->GetHandlerMissingCallback()(filter.c_str());
        handler = manager->MakeSecurityHandler(filter.AsView());
      }
    }
  }
  if (!handler) return kParseHandlerError;

  if (!handler->Initialize(this, m_pEncryptDict) || !handler->AuthorizeEmbeddedFiles(CQV_ByteStringView())) {
    delete handler;
    return refusal;
  }
  m_pSecurityHandler = handler;
  RIRE_CryptoHandler* crypto = handler->CreateCryptoHandler();
  if (!crypto || !crypto->Initialize(m_pEncryptDict, handler)) {
    delete crypto;
    return kParseHandlerError;
  }
  m_pCryptoHandler = crypto;
  m_Syntax.m_pCryptoHandler = crypto;
  return kParseSuccess;
}

void RIRE_Parser::ClearRecipients() {
  for (int32_t i = 0; i < m_Recipients.GetSize(); ++i) delete m_Recipients.GetAt(i);
  m_Recipients.RemoveAll();
}

void RIRE_Parser::LoadRecipients() {
  ClearRecipients();
  if (!m_pEncryptDict) return;
  const CQV_ByteString stringFilter = m_pEncryptDict->GetString("StrF");
  const CQV_ByteString streamFilter = m_pEncryptDict->GetString("StmF");
  const CQV_ByteString fileFilter = m_pEncryptDict->GetString("EFF");
  RIRE_Dictionary* source = nullptr;
  if (m_pEncryptDict->GetInteger("V") < 4) {
    source = m_pEncryptDict;
  } else {
    if (stringFilter != streamFilter) return;
    CQV_ByteString chosen = streamFilter;
    if (streamFilter == "Identity" && !fileFilter.IsEmpty() && fileFilter != streamFilter) {
      chosen = fileFilter;
    } else if (!fileFilter.IsEmpty() && streamFilter != fileFilter && streamFilter != "Identity") {
      return;
    }
    RIRE_Dictionary* filters = m_pEncryptDict->GetDict("CF");
    source = filters ? filters->GetDict(chosen.AsView()) : nullptr;
  }
  if (!source) return;
  RIRE_Object* recipients = source->GetResolvedItem("Recipients");
  if (!recipients) return;
  auto add = [this](const CQV_ByteString& text) {
    RIRE_Recipient* entry = new RIRE_Recipient;
    if (!entry) return;
    entry->m_Text = text;
    if (!m_Recipients.Add(entry)) delete entry;
  };
  if (recipients->GetType() == kPDFObjString) {
    add(recipients->GetString());
  } else if (recipients->GetType() == kPDFObjArray) {
    RIRE_Array* list = static_cast<RIRE_Array*>(recipients);
    for (int32_t i = 0; i < list->GetCount(); ++i) add(list->GetString(i));
  }
}

void RIRE_Parser::CloseParser(bool reparse) {
  m_bHasNonzeroGenerations = 0;
  m_bLinearized = 0;
  if (!reparse) {
    delete m_pDocument;
    m_pDocument = nullptr;
    m_pDocHolder = nullptr;
  }
  RIRE_Object::Release(m_pTrailer);
  m_pTrailer = nullptr;
  ReleaseSecurity();
  m_pEncryptDict = nullptr;
  if (m_bOwnsFile && m_Syntax.m_pFileAccess) {
    m_Syntax.m_pFileAccess->Release();
  }
  m_Syntax.m_pFileAccess = nullptr;
  if (reparse && m_pDocument) {
    for (int32_t i = 0; i < m_XRefStreamNumbers.GetSize(); ++i)
      m_pDocument->DeleteNumberedObject(m_XRefStreamNumbers.GetAt(i));
    void* position = m_ObjectStreamCache.FirstPosition();
    while (position) {
      void* key = nullptr;
      void* value = nullptr;
      m_ObjectStreamCache.NextEntry(position, key, value);
      m_pDocument->DeleteNumberedObject(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)));
    }
  }
  ClearTables();
}

void RIRE_Parser::RaiseRequiredVersion(uint32_t version) {
  if (version >= 10 && version > m_FileVersion) m_FileVersion = version;
}

RIRE_Array* RIRE_Parser::GetIdentifierArray() {
  if (!m_pTrailer) return nullptr;
  RIRE_Object* id = m_pTrailer->GetItem("ID");
  if (id && id->GetType() == kPDFObjReference) {
    RIRE_Object* loaded = RIRE_CrossReference::LoadNumberedObject(
        nullptr, static_cast<RIRE_Reference*>(id)->GetTargetNumber(), nullptr);
    m_pTrailer->SetAt("ID", loaded);
    id = loaded;
  }
  return id && id->GetType() == kPDFObjArray ? static_cast<RIRE_Array*>(id) : nullptr;
}

uint32_t RIRE_Parser::GetPermissions(int32_t checkRevision) {
  if (!m_pSecurityHandler) return 0xFFFFFFFFu;
  uint32_t permissions = static_cast<uint32_t>(m_pSecurityHandler->GetPermissionFlags());
  if (m_pEncryptDict && m_pEncryptDict->GetString("Filter") == "Standard") {
    permissions &= 0xFFFFFFFCu;
    permissions |= 0xFFFFF0C0u;
    if (checkRevision && m_pEncryptDict->GetInteger("R") == 2) permissions &= 0xFFFFF0FFu;
  }
  return permissions;
}

int32_t RIRE_Parser::IsOwnerAccess() {
  return m_pSecurityHandler ? (m_pSecurityHandler->IsOwnerAccess() ? 1 : 0) : 1;
}

int32_t RIRE_Parser::IsFormXObject(uint32_t objNum, int32_t* isForm) {
  return RIRE_RawObjectReader::IsFormXObject(this, objNum, isForm);
}

int32_t RIRE_Parser::ReloadStream(RIRE_Stream* stream) {
  return RIRE_StreamReloader::ReloadStream(this, m_pDocument, stream);
}
