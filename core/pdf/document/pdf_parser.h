// Opens one PDF file and produces its document. Callers construct a parser, call StartParse
// with a path, use the document when the result is kParseSuccess, and destroy the parser (some
// call CloseParser first). The parser also serves the document as its IPDF_DocParser (objects
// by number, trailer entries, security state) and the security handlers as their
// IPDF_SecurityParser. It must outlive the document and every object read from it.
#pragma once

#include <cstdint>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/security_handler.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/stream.h"
#include "core/runtime/wide_string.h"

class RIRE_Document;
class RIRE_Dictionary;
class RIRE_SecurityHandler;
class RIRE_CryptoHandler;

// Results of StartParse.
constexpr int32_t kParseSuccess = 0;
constexpr int32_t kParseFileError = 1;
constexpr int32_t kParseFormatError = 2;
constexpr int32_t kParsePasswordError = 3;
constexpr int32_t kParseHandlerError = 4;
constexpr int32_t kParseCertificateError = 5;

// Streams above the first size stay in the file, and so do all streams once the second total
// has been read into memory.
constexpr uint32_t kMaxStreamInMemory = 0x6400000;
constexpr uint32_t kMaxStreamsInMemoryTotal = 314572800;

// Bytes searched for the "%PDF" header from the start of the file: offsets 0 to 1024.
constexpr int32_t kHeaderSearchLimit = 1024;

// One recipient string of a public-key Encrypt dictionary.
struct RIRE_Recipient : public CQV_Object {
  CQV_ByteString m_Text;
};

class RIRE_Parser : public RIRE_CrossReference, public IPDF_DocParser, public IPDF_SecurityParser {
 public:
  RIRE_Parser();
  virtual ~RIRE_Parser();
  RIRE_Parser(const RIRE_Parser&) = delete;
  RIRE_Parser& operator=(const RIRE_Parser&) = delete;

  int32_t StartParse(const WCHAR* path, bool reparse = false);
  int32_t StartParse(IQV_FileRead* file, bool reparse, bool ownFile);
  void CloseParser(bool reparse = false);

  // The password the document is opened with (byte form; the wide form is derived from it as
  // UTF-8 text). Empty by default, which opens files whose user password is empty.
  void SetPassword(const CQV_ByteStringView& password);

  RIRE_Document* GetDocument() const { return m_pDocument; }
  RIRE_SecurityHandler* GetSecurityHandler() const { return m_pSecurityHandler; }
  RIRE_CryptoHandler* GetCryptoHandler() const { return m_pCryptoHandler; }
  uint32_t GetFileVersion() const { return m_FileVersion; }
  bool IsLinearized() const { return m_bLinearized != 0; }
  bool IsRebuilt() const { return m_bRebuilt != 0; }
  int64_t GetLastXRefOffset() const { return m_LastXRefOffset; }
  const CQV_TypedArray<RIRE_Recipient*>& GetRecipients() const { return m_Recipients; }

  // When version is at least 10 and above the file version, the file version becomes it.
  void RaiseRequiredVersion(uint32_t version);

  // IPDF_DocParser.
  uint32_t GetRootNumber() override { return RIRE_CrossReference::GetRootNumber(); }
  uint32_t GetInfoNumber() override { return RIRE_CrossReference::GetInfoNumber(); }
  RIRE_Object* LoadNumberedObject(RIRE_ObjectHolder* holder, uint32_t objNum,
                                  RIRE_ParseContext* context) override {
    return RIRE_CrossReference::LoadNumberedObject(holder, objNum, context);
  }
  uint32_t GetLastObjectNumber() override { return RIRE_CrossReference::GetLastObjectNumber(); }
  RIRE_Array* GetIdentifierArray() override;
  RIRE_Dictionary* GetEncryptionDict() override { return m_pEncryptDict; }
  uint32_t GetPermissions(int32_t checkRevision) override;
  int32_t IsOwnerAccess() override;
  int32_t IsFormXObject(uint32_t objNum, int32_t* isForm) override;
  void MarkObjNumFree(uint32_t objNum) override { RIRE_CrossReference::MarkObjNumFree(objNum); }
  int32_t ReloadStream(RIRE_Stream* stream) override;

  // IPDF_SecurityParser.
  CQV_ByteString GetPassword() override { return m_Password; }
  CQV_WideString GetWidePassword() override { return m_WidePassword; }
  void RaiseFileVersion(uint32_t minimumVersion) override { RaiseRequiredVersion(minimumVersion); }

  // Fields the writer and the linearized writer read or set directly.
  RIRE_Document* m_pDocument;
  int32_t m_bOwnsFile;
  RIRE_Dictionary* m_pEncryptDict;
  RIRE_SecurityHandler* m_pSecurityHandler;
  RIRE_CryptoHandler* m_pCryptoHandler;
  CQV_ByteString m_Password;
  CQV_WideString m_WidePassword;
  CQV_TypedArray<RIRE_Recipient*> m_Recipients;
  CQV_ByteString m_PresetEnvelopeContent;
  uint32_t m_StreamLimits[2];

 private:
  int32_t FindHeaderOffset(IQV_FileRead* file);
  void DetectLinearization();
  int32_t SetupSecurity();
  void ReleaseSecurity();
  void LoadRecipients();
  void ClearRecipients();
  bool CatalogUsable();
  void MarkCompressedMetadata();
};
