// The application identifier the service issues and signs for each installation. It is read
// from the per-user file "cAppID.host" (one protected answer per service configuration address),
// else asked of the service with a description of the device, checked and saved.
#pragma once

#include "cloud/service_library.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/wide_string.h"

namespace OstrelPDF {

class CBL_GetAppID : public CQV_Object {
 public:
  // The library is borrowed.
  CBL_GetAppID(OstrelPDFSDK* library, const CQV_WideString& productName, const CQV_WideString& language,
               const CQV_WideString& version);
  virtual ~CBL_GetAppID();

  // The identifier, empty when none could be had.
  CQV_WideString GetAppID();
  // The identifier kept in the file for the current configuration address, or empty.
  CQV_WideString GetLocalAppID();
  CQV_WideString GetConfigUrl();
  // Parses and checks an answer of the service; appId is left empty unless both signatures hold.
  void AcceptAppIDAnswer(const CQV_ByteStringView& answer);
  // Stores the protected answer under the current configuration address.
  void SaveAppID(const CQV_ByteStringView& answer);

  int32_t LoadcAppID(const QNR_AppIDRequest& request, char** outAnswer);
  int32_t ReleaseBuffer(char* text);

  const CQV_ByteString& GetAnswer() const { return m_answer; }

 private:
  CQV_WideString IdentityFilePath() const;

  OstrelPDFSDK* m_pOPDFSDK;
  CQV_WideString m_productName;
  CQV_WideString m_language;
  CQV_WideString m_version;
  CQV_ByteString m_answer;
  CQV_WideString appId;
};

// Asks for the identifier over the process's service library, keeps it as the process's
// identifier and returns it as UTF-8.
CQV_ByteString RefreshAppID();

}  // namespace OstrelPDF
