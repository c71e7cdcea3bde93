// The command base shared by the Office add-ins: the add-in's working state (ribbon, options,
// sign-in state, marks, cloud document id, permission flags, conversion buffers) and, as
// virtual operations in a fixed order, everything the commands need from the host application.
// The Excel add-in object derives from it and answers the host-specific operations.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "addin/command/apartment_call_queue.h"
#include "addin/command/task_group.h"
#include "addin/redaction/mark_registry.h"
#include "addin/redaction/shape_info_collection.h"
#include "core/runtime/wide_string.h"
#include "platform/office/office_interfaces.h"
#include "platform/outside/rms_encryption_interface.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"
#include "services/convert/converter_bridge.h"

class CBL_DataExchange;

// A rights-management template as the menus list it: its name and the number under which the
// library knows it (the template number of an issuer's template, the custom number otherwise).
struct RmsTemplate {
  std::u16string name;
  int32_t index = 0;
};
using RmsTemplateList = std::vector<RmsTemplate>;

// Bits of the settings flags (m_dwOptions) that the command layer tests; all of them travel to the
// converter. The bits the converter bridge and the post-processing test are named beside them
// (kSettingsPdfA, kSettingsTransient, kSettingsLinearize, kSettingsSilent, kSettingsKeepTags).
constexpr DWORD kSettingDocInfo = 0x2;      // copy the workbook's document properties
constexpr DWORD kSettingHeadings = 0x4;     // hand the heading level to the converter
constexpr DWORD kSettingViewResult = 0x8;   // open the created PDF
constexpr DWORD kSettingPromptName = 0x20;  // ask for the output file name
// The settings flags of a fresh profile: bits 1, 2, 3, 5 and 29.
constexpr DWORD kDefaultAddinSettings = 0x2000002E;

// The host's major version (12 = Excel 2007, 14 = 2010, 15 = 2013); 14 until connect reads it.
extern int32_t g_nVbaVersion;

class ICommonInterface {
 public:
  ICommonInterface();
  ICommonInterface(const ICommonInterface&) = delete;
  ICommonInterface& operator=(const ICommonInterface&) = delete;
  virtual ~ICommonInterface();  // slot 0

  virtual int GetVbaVersion() = 0;                                                           // 1
  virtual std::u16string GetDocumentFullName() = 0;                                          // 2
  virtual bool SaveDocument(int reserved) = 0;                                               // 3
  virtual bool DocumentNeedsSaving(const std::u16string& fullName) = 0;                      // 4
  virtual bool IsDocumentReadOnly() { return false; }                                        // 5
  virtual bool Reserved6() { return true; }                                                  // 6
  virtual bool PrepareConversion() { return true; }                                          // 7
  virtual bool FinishConversion(const std::u16string& outputPath);                           // 8
  virtual bool FillConvertSettings(ConvertSettings& settings);                               // 9
  virtual std::string GetApplicationName() { return "General"; }                             // 10
  virtual bool CheckAndPopupLoginTipDlg(int stage, WCHAR* identity);                         // 11
  virtual int MarkArea() { return 0; }                                                       // 12
  virtual int MarkSelectionForRedaction() { return 0; }                                      // 13
  virtual bool Reserved14() { return true; }                                                 // 14
  virtual bool Reserved15() { return true; }                                                 // 15
  virtual bool UnmarkAll() { return true; }                                                  // 16
  virtual bool isProtectedViewWindow() { return false; }                                     // 17
  virtual bool isProtectedDocument() { return false; }                                       // 18
  virtual bool isSupportRedaction(const std::u16string& controlId);                          // 19
  virtual bool Reserved20() { return true; }                                                 // 20
  virtual bool PrepareTransientRun(int flag);                                                // 21
  virtual bool ConvertToFile(std::u16string pdfPath);                                        // 22
  virtual bool GetTempPdfPaths(std::u16string& first, std::u16string& second);               // 23
  virtual bool GetPageAndTagesInfo() { return true; }                                        // 24
  virtual _CommandBars* GetCommandBars() { return nullptr; }                                 // 25
  virtual void GetHeadingList(std::vector<HeadingItem>& headings);                           // 26
  virtual bool RefreshIdentityButtons();                                                     // 27
  virtual bool RemoveOPDF();                                                                 // 28
  virtual uint32_t GetWorkbookKey() { return 0xFFFFFFFFu; }                                  // 29
  virtual std::u16string GetHomePageUrl();                                                   // 30
  virtual std::u16string GetPersonalHomePageUrl();                                           // 31
  virtual CQV_WideString ReadDocId() = 0;                                                    // 32
  virtual CQV_WideString ReadDocIdPart(_CustomXMLParts* parts);                              // 33
  virtual CQV_WideString ReadVersionId() = 0;                                                // 34
  virtual CQV_WideString ReadVersionIdPart(_CustomXMLParts* parts);                          // 35
  virtual bool StoreDocId(const CQV_WideString& docId) = 0;                                  // 36
  virtual bool WriteDocIdPart(_CustomXMLParts* parts, const CQV_WideString& docId);          // 37
  virtual bool StoreVersionId(const CQV_WideString& versionId) = 0;                          // 38
  virtual bool WriteVersionIdPart(_CustomXMLParts* parts, const CQV_WideString& versionId);  // 39
  virtual bool updatePermission(IDispatch* permission);                                      // 40
  virtual bool updatePermission() { return false; }                                          // 41
  virtual bool SerializeSheetIDMap(CXML_Element*, bool) { return false; }                    // 42
  virtual void SyncMarksWithShapes(DocMarks*) {}                                             // 43
  virtual HRESULT AddMarks(CShapeInfoCollection& marks);                                     // 44
  virtual HRESULT RemoveMarks(CShapeInfoCollection& marks);                                  // 45
  virtual bool HasMarkedAreas();                                                             // 46

  // The marks stored in the active workbook's parts, read once per workbook unless `reload`.
  bool LoadDocMarks(_CustomXMLParts* parts, bool reload);
  DocMarks* FindDocMarks(uint32_t key) const { return m_markRegistry.FindDocMarks(key); }
  std::shared_ptr<CShapeInfoCollection> GetDocMarks() const { return m_markRegistry.GetDocMarks(MarkHost()); }
  // The command base as the mark registry sees it.
  CMarkRegistryHost MarkHost() const;

  // The create-PDF road: the ribbon's create and create-and-e-mail buttons (bit 24 cleared, the
  // mode picked by the control id, the PDF mailed through the proxy in e-mail mode) and the
  // driver, which answers 1 when the PDF was created, 0 when the user gave up or it failed.
  void RunCreateCommand(const std::u16string& controlId);
  int Convert();
  // True when the document is saved as a file that can be printed; asks the user when it is not.
  bool PrepareDocumentForConversion(bool ask);
  // True with the output path stored in m_szOutputPath.
  bool ChooseOutputPath(const std::u16string& documentName);
  // The sign-in tip: 0 Sign In, 1 OK, 2 no dialog shown or closed otherwise.
  int ShowLoginTipDlg();

  // The add-in settings file (VarneAddinSetting.xml of the profile folder): read at connect,
  // written before every conversion. Both answer 1; a file that cannot be written stays as it was.
  int LoadAddinSettings();
  int SaveAddinSettings();

  // Start-up, on the host's thread: host version, options, the plug-in exchange file name, and
  // the deferred sign-in step started on the task group. 0, or E_NOTIMPL below host version 12.
  HRESULT connect();
  // Shut-down, on the host's thread; answers 0.
  HRESULT disconnect();
  // The deferred sign-in step; runs on a worker of the task group.
  void ConnectSignInState();
  // The last step of an automatic sign-in: the user's fields, status 1, the sign-in controls.
  static void CompleteSignIn(ICommonInterface*& base);
  // Copies the signed-in user into the command base.
  void UpdateUserInfo();

  // The sign-in group of the ribbon, on the host's thread. The interactive sign-in (sign-in
  // button and the tip dialog's Sign In) answers true when the user ended up signed in.
  bool InteractiveSignIn();
  void OnSignInButton();
  // The personal home page item, or any other id: sign-out after the user confirmed it.
  void OnGalleryItem(const std::u16string& itemId);

  // The document home page: starts the worker unless one runs or the workbook is no cloud
  // document; true when it was started. The worker reaches the ribbon and message boxes only
  // through the apartment-call queue.
  bool StartHomePageWorker();
  static DWORD HomePageThreadProc(LPVOID base);

  // Forgets the rights-management library's entry points and its loaded flag (not the handle).
  void ResetRmsEntryPoints();

  // Runs the calls that worker threads handed to the host's thread; every entry point of the
  // add-in calls it first.
  void PumpApartmentCalls() { m_apartmentCalls.Pump(); }

  // ---- fields (their users are named beside them) ----
  CMarkRegistry m_markRegistry;                    // the marks of each workbook, by workbook key
  std::atomic<bool> m_bOpeningHomePage{false};     // the home-page worker runs
  std::atomic<HANDLE> m_hHomePageWorker{nullptr};  // awaited at disconnect
  CShapeInfoCollection m_marksA;                   // working marks of the redaction commands
  CShapeInfoCollection m_marksB;
  IRibbonUIPtr m_spRibbonUI;                      // set by OnLoadCustomUI
  CBL_DataExchange* m_pPrinterProfile = nullptr;  // the printer-profile store
  CQV_WideString m_sTempSettingsFile;             // the plug-in exchange file of this process
  DWORD m_dwOptions = 0;                          // conversion option bits
  DWORD m_dwOptions2 = 0;
  std::u16string m_sHeadingText;
  WCHAR m_szDocPath[260] = {};
  // The rights-management library (LoadRmsHelper): its handle and the entry points looked up at
  // load; the other three are looked up when used.
  HMODULE m_hRmsModule = nullptr;
  bool m_bRmsLoaded = false;
  PFN_CheckRMSIsAvailable m_pfnCheckRMSIsAvailable = nullptr;
  PFN_GetIssuerCount m_pfnGetIssuerCount = nullptr;
  PFN_GetIssuer m_pfnGetIssuer = nullptr;
  PFN_GetTemplateCount m_pfnGetTemplateCount = nullptr;
  PFN_GetTemplateName m_pfnGetTemplateName = nullptr;
  PFN_GetCustomTemplateCount m_pfnGetCustomTemplateCount = nullptr;
  PFN_GetCustomTemplateInfo m_pfnGetCustomTemplateInfo = nullptr;
  int32_t m_nSaveCheck = 1;
  bool m_bUseRedacted = false;  // redaction commands available
  int32_t m_bSilentRMS = 0;
  int32_t m_bRMSSignInClient = 0;
  int32_t m_nLastCommand = 0;
  int32_t m_bMarkToolActive = 0;  // Excel's rectangle tool was switched on
  int32_t m_nMarkMode = 0;        // what the mark split button repeats: 0 mark an area, 1 the selection
  int32_t m_nConvertFlags = 0;
  std::atomic<int32_t> m_nSignInStatus{0};  // 2 being determined, 1 signed in, 0 signed out
  std::u16string m_sUserImage;
  std::u16string m_sUserName;
  std::u16string m_sUserId;
  std::u16string m_sUserToken;
  // The converter bridge's convert-and-post-process routine; a command that must convert another
  // way sets its own.
  using ConvertRoutine = int32_t (*)(ConvertSettings*, const ConvertProgress&, const WCHAR*, bool, bool,
                                     const MarkedAreaMap*, int32_t, int32_t, ConvertEntryList*, WCHAR*);
  ConvertRoutine m_pfnConvert = &ConvertAndPostProcess;
  ConvertProgress m_fnProgress;
  WCHAR m_szOutputPath[260] = {};
  WCHAR m_szPrinterName[100] = {};  // filled by the printer check of the driver
  bool m_bRedactionMode = false;    // set by the redaction commands for one run of the driver
  bool m_bEmailMode = false;        // the create-and-e-mail button's run
  MarkedAreaMap m_mapMarkedAreas;   // page -> marks, for the redaction by colour
  int32_t m_nRedactionOption = 0;
  int32_t m_nRefreshIssuer = 0;
  // The template menus: issuer names (position = issuer number), the list each issuer's items
  // were written from, and the user's custom templates, sorted.
  std::vector<std::u16string> m_vecRmsIssuers;
  std::map<std::u16string, RmsTemplateList> m_mapRmsTemplates;
  RmsTemplateList m_vecCustomRmsTemplates;
  std::map<int32_t, std::u16string> m_mapTags;  // page tags handed to the converter
  CQV_WideString m_sDocID;                      // cloud id of the active workbook
  CTaskGroup m_taskGroup;                       // runs the deferred connect step
  bool m_bPrintAuth = true;                     // the workbook's permission allows printing
  bool m_bConvertDone = false;

 protected:
  // The worker hands ribbon calls to the host's thread through this queue.
  CApartmentCallQueue m_apartmentCalls;
  // Set by connect, cleared by disconnect; the deferred step stops early once it is cleared.
  std::atomic<bool> m_bConnected{false};

 private:
  void InvalidateSignInControls();
  // The home page's address without any user interface; false when the service is not up.
  bool BuildHomePageUrl(std::u16string* url);
};

// Formats a trace line and writes it at Debug level when the module logger exists.
void TraceCommand(const WCHAR* format, ...);
