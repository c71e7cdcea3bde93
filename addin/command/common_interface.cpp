#include "addin/command/common_interface.h"

#include "platform/win32/file_api.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "addin/account/user_avatar.h"
#include "addin/command/cloud_service_glue.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/win32/format.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "services/convert/delivery.h"
#include "services/localization/addin_localization.h"
#include "services/localization/language.h"
#include "services/logging/log_text.h"
#include "services/logging/module_log.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"

int32_t g_nVbaVersion = 14;

namespace {

// The sign-in wait of the deferred step, and the bound of each wait at disconnect.
constexpr int32_t kLoginWaitMs = 120000;
constexpr DWORD kDisconnectWaitMs = 60000;
constexpr int32_t kServiceStartWait = 5000;

const WCHAR kSignInButton[] = u"VarneSignInButton";
const WCHAR kSignInGallery[] = u"VarneSignInGallery";
const WCHAR kHomePageButton[] = u"VarneOPDFHomePageButton";
const WCHAR kRemoveButton[] = u"VarneOPDFRemoveOPDFButton";

void InvalidateOrRaise(IRibbonUI* ribbon, const WCHAR* controlId) {
  HRESULT hr = ribbon->InvalidateControl(_bstr_t(controlId));
  if (FAILED(hr)) _com_issue_error(hr);
}

std::u16string CurrentLanguageShortName() {
  Localization::ILanguage* language = GetAddinLanguage();
  int32_t id = language ? language->GetLanguageId() : Localization::kLanguageEnglish;
  const WCHAR* fileName = Localization::FindLanguageRow(id).fileName;
  return fileName ? Localization::CultureOfFileName(fileName) : std::u16string();
}

std::u16string InstalledProductVersion() {
  CQV_WideString path = GetInstallPath(AddinAppType);
  path += u"\\";
  path += GetInstallAppName(AddinAppType);
  VS_FIXEDFILEINFO fixed = {};
  std::u16string version;
  if (!GetFileVersionString(path.c_str(), &fixed, version, false)) version.clear();
  return version;
}

}  // namespace

void TraceCommand(const WCHAR* format, ...) {
  if (!g_pModuleLog) return;
  va_list args;
  va_start(args, format);
  WCHAR* text = SimpleLog::FormatLogTextV(format, args);
  va_end(args);
  g_pModuleLog->Debug(text);
}

ICommonInterface::ICommonInterface() : m_pPrinterProfile(new CBL_DataExchange) {}

ICommonInterface::~ICommonInterface() {
  m_apartmentCalls.Close();
  m_spRibbonUI = nullptr;
  // A deferred step that still runs finishes before the state it writes goes away.
  m_taskGroup.wait(INFINITE);
  // So does a home-page worker, which reads the document id and the queue.
  if (HANDLE worker = m_hHomePageWorker.exchange(nullptr)) {
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
  }
  m_markRegistry.Clear();
  delete m_pPrinterProfile;
  m_pPrinterProfile = nullptr;
}

// ---- base operations ----

bool ICommonInterface::FinishConversion(const std::u16string&) {
  return true;
}

// Marks are drawn with the host's rectangle tool: marking is possible while the host offers it.
bool ICommonInterface::isSupportRedaction(const std::u16string&) {
  _CommandBars* bars = GetCommandBars();
  if (!bars) return false;
  const bool enabled = bars->GetEnabledMsoOrRaise(_bstr_t(u"ShapeRectangle")) == VARIANT_TRUE;
  TraceCommand(u"ICommonInterface::isSupportRedaction: %d", enabled ? 1 : 0);
  return enabled;
}

bool ICommonInterface::PrepareTransientRun(int) {
  return true;
}

bool ICommonInterface::ConvertToFile(std::u16string) {
  return true;
}

bool ICommonInterface::GetTempPdfPaths(std::u16string&, std::u16string&) {
  return true;
}

void ICommonInterface::GetHeadingList(std::vector<HeadingItem>&) {}

bool ICommonInterface::RefreshIdentityButtons() {
  m_sDocID = ReadDocId();
  if (m_spRibbonUI) {
    InvalidateOrRaise(m_spRibbonUI, kHomePageButton);
    InvalidateOrRaise(m_spRibbonUI, kRemoveButton);
  }
  return true;
}

bool ICommonInterface::RemoveOPDF() {
  if (MessageBoxById(GetActiveWindow(), 392, 0x21) != IDOK) return false;
  bool stored = StoreDocId(CQV_WideString());
  StoreVersionId(CQV_WideString());
  m_sDocID = ReadDocId();
  if (m_spRibbonUI) {
    InvalidateOrRaise(m_spRibbonUI, kHomePageButton);
    InvalidateOrRaise(m_spRibbonUI, kRemoveButton);
  }
  return stored;
}

bool ICommonInterface::BuildHomePageUrl(std::u16string* url) {
  int32_t wait = kServiceStartWait;
  ICloudServiceGlue* glue = GetCloudServiceGlue();
  if (glue->WaitServiceStart(&wait) != 1) return false;
  // OpenUrl takes the token out again before the address reaches a command line.
  *url = glue->GetDocHomePageUrl(std::u16string(m_sDocID.c_str(), m_sDocID.GetLength()), 1);
  return true;
}

std::u16string ICommonInterface::GetHomePageUrl() {
  std::u16string url;
  if (!BuildHomePageUrl(&url)) {
    MessageBoxById(GetActiveWindow(), 359, 0x10);
    return std::u16string();
  }
  return url;
}

std::u16string ICommonInterface::GetPersonalHomePageUrl() {
  int32_t wait = kServiceStartWait;
  ICloudServiceGlue* glue = GetCloudServiceGlue();
  if (glue->WaitServiceStart(&wait) != 1) {
    MessageBoxById(GetActiveWindow(), 369, 0x10);
    return std::u16string();
  }
  return glue->GetMessageCenterUrl();
}

bool ICommonInterface::updatePermission(IDispatch*) {
  // Without the permission commands every workbook counts as printable.
  return m_bPrintAuth;
}

CMarkRegistryHost ICommonInterface::MarkHost() const {
  auto* self = const_cast<ICommonInterface*>(this);
  CMarkRegistryHost host;
  host.workbookKey = [self] { return self->GetWorkbookKey(); };
  host.serializeSheetIdMap = [self](CXML_Element* parent, bool load) {
    return self->SerializeSheetIDMap(parent, load);
  };
  host.syncMarksWithShapes = [self](DocMarks* entry) { self->SyncMarksWithShapes(entry); };
  host.invalidateControl = [self](const std::u16string& id) -> HRESULT {
    if (!self->m_spRibbonUI) _com_issue_error(E_POINTER);
    BSTR name = SysAllocString(id.c_str());
    HRESULT hr = self->m_spRibbonUI->InvalidateControl(name);
    SysFreeString(name);
    return hr;
  };
  return host;
}

bool ICommonInterface::LoadDocMarks(_CustomXMLParts* parts, bool reload) {
  return m_markRegistry.LoadDocMarks(parts, reload, MarkHost());
}

HRESULT ICommonInterface::AddMarks(CShapeInfoCollection& marks) {
  return m_markRegistry.AddMarks(marks, MarkHost());
}

HRESULT ICommonInterface::RemoveMarks(CShapeInfoCollection& marks) {
  return m_markRegistry.RemoveMarks(marks, MarkHost());
}

bool ICommonInterface::HasMarkedAreas() {
  return m_markRegistry.HasMarkedAreas(MarkHost());
}

// ---- start-up and shut-down ----

HRESULT ICommonInterface::connect() {
  m_nSignInStatus = 2;
  g_nVbaVersion = GetVbaVersion();
  if (g_nVbaVersion < 12) return E_NOTIMPL;
  TraceCommand(u"ICommonInterface::connect g_nVbaVersion: %d", g_nVbaVersion);
  if (g_nVbaVersion > 12) m_bUseRedacted = true;
  TraceCommand(u"ICommonInterface::connect m_bUseRedacted: %d", m_bUseRedacted ? 1 : 0);

  LoadAddinSettings();

  WCHAR folder[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, FALSE);
  WCHAR seconds[32] = {};
  FormatCounted(seconds, 32, u"%I64d", static_cast<long long>(std::time(nullptr)));
  WCHAR name[MAX_PATH] = {};
  FormatCounted(name, MAX_PATH, u"%s_%d_%s_varnetemp.xml", seconds, static_cast<int>(GetCurrentProcessId()),
                u"Plugin");
  m_sTempSettingsFile = folder;
  m_sTempSettingsFile += u"\\Varne Software\\Varne PDF Rivider\\";
  m_sTempSettingsFile += name;

  m_bConnected = true;
  m_apartmentCalls.Open();
  if (!m_taskGroup.run([this] { ConnectSignInState(); })) {
    // No worker: the sign-in state cannot be determined, so the user counts as signed out.
    m_nSignInStatus = 0;
  }
  return 0;
}

void ICommonInterface::ConnectSignInState() {
  std::u16string productName = u"Varne Reader";
  std::u16string languageShortName = CurrentLanguageShortName();
  std::u16string version = InstalledProductVersion();
  int32_t appType = AddinAppType;

  ICloudServiceGlue* glue = GetCloudServiceGlue();
  glue->Prepare(true);
  glue->SetEnvironment(productName, languageShortName, version, &appType);
  TraceCommand(u"ICommonInterface::connect wsProductName: %s", productName.c_str());
  TraceCommand(u"ICommonInterface::connect wsLanguageShortName: %s", languageShortName.c_str());
  TraceCommand(u"ICommonInterface::connect wsVersion: %s", version.c_str());
  TraceCommand(u"ICommonInterface::connect appType: %d", appType);

  glue->StartService();
  int32_t timeout = kLoginWaitMs;
  int answer = glue->WaitLoginFinish(&timeout);
  // A disconnect during the first wait ends the step: the second wait would only hold up the
  // shut-down that is waiting for this task.
  if (answer != 1 && m_bConnected) {
    glue->InitLoginSDK();
    timeout = kLoginWaitMs;
    answer = glue->WaitLoginFinish(&timeout);
  }
  if (!m_bConnected) return;
  if (answer != 1) {
    m_nSignInStatus = 0;
    m_apartmentCalls.Post([this] { InvalidateSignInControls(); });
    return;
  }
  // The user's fields and the ribbon belong to the host's thread: the rest runs there.
  m_apartmentCalls.Post([this] {
    ICommonInterface* base = this;
    CompleteSignIn(base);
  });
}

void ICommonInterface::CompleteSignIn(ICommonInterface*& base) {
  if (!base || !base->m_bConnected) return;
  base->UpdateUserInfo();
  base->m_nSignInStatus = 1;
  base->InvalidateSignInControls();
}

void ICommonInterface::UpdateUserInfo() {
  LoginUserInfo user = GetCloudServiceGlue()->GetLoginUserInfo();
  TraceCommand(u"ICommonInterface::UpdateUserInfo wsAvatarUrl: %s", user.wsAvatarUrl.c_str());
  TraceCommand(u"ICommonInterface::UpdateUserInfo pUserInfo->wsUserEmail: %s", user.wsUserEmail.c_str());
  bool aborted = false;
  std::u16string picture = FetchUserAvatar(
      user.wsAvatarUrl, user.wsUserEmail, [this] { return m_bConnected.load(); }, &aborted);
  // A disconnection during the download leaves the command base as it was.
  if (aborted) return;
  m_sUserImage = picture;
  TraceCommand(u"ICommonInterface::UpdateUserInfo m_sUserImage: %s", m_sUserImage.c_str());
  m_sUserName = user.wsName.empty() ? user.wsUserEmail : user.wsName;
  m_sUserId = user.wsUserid;
  m_sUserToken = user.wsUserToken;
}

void ICommonInterface::InvalidateSignInControls() {
  if (!m_spRibbonUI) return;
  InvalidateOrRaise(m_spRibbonUI, kSignInButton);
  InvalidateOrRaise(m_spRibbonUI, kSignInGallery);
}

void ICommonInterface::ResetRmsEntryPoints() {
  m_bRmsLoaded = false;
  m_pfnCheckRMSIsAvailable = nullptr;
  m_pfnGetIssuerCount = nullptr;
  m_pfnGetIssuer = nullptr;
  m_pfnGetTemplateCount = nullptr;
  m_pfnGetTemplateName = nullptr;
  m_pfnGetCustomTemplateCount = nullptr;
  m_pfnGetCustomTemplateInfo = nullptr;
}

HRESULT ICommonInterface::disconnect() {
  m_bConnected = false;
  m_apartmentCalls.Close();
  ReleaseMailProxyExecutor();
  if (m_hRmsModule) {
    FreeLibrary(m_hRmsModule);
    m_hRmsModule = nullptr;
  }
  // The entry points went with the library: a later load must look them up again instead of
  // calling into an unloaded module.
  ResetRmsEntryPoints();
  if (!m_sTempSettingsFile.IsEmpty()) DeleteFileW(m_sTempSettingsFile.c_str());

  // Both the deferred connect step and the home-page worker may still run; each gets its own
  // bounded wait, after which the clean-up goes on without it.
  m_taskGroup.wait(kDisconnectWaitMs);
  // The handle of the last home-page worker stays in the field until the next one or this wait.
  HANDLE worker = m_hHomePageWorker.exchange(nullptr);
  if (worker) {
    WaitForSingleObject(worker, kDisconnectWaitMs);
    CloseHandle(worker);
  }

  ReleaseConvertDll();
  // No document-management module is ever loaded, so there is none to free.
  ICloudServiceGlue* glue = GetCloudServiceGlue();
  glue->StopCloudServiceGlue();
  glue->DeleteCloudServiceLocks();
  return 0;
}
