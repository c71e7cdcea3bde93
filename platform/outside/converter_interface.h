// The calling interface of the outside converter library "ConvertToPDF_x64.dll": its two
// exports, the four-slot converter object and the settings record handed to it. The record's
// layout is shared with the converter (and with the WorkSite module), so every offset is fixed
// and checked below; wide characters are 16-bit UTF-16 units as on Windows. The library's
// stand-in builds against this header and the converter bridge calls through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32/types.h"

// An entry of the record's lists and of the heading list: a wide string and a 64-bit value.
struct HeadingItem {
  std::u16string text;
  int64_t value = 0;
};
using ConvertEntryList = std::vector<HeadingItem>;

// Progress reports of the converter (percent); the add-in hands an empty one.
using ConvertProgress = std::function<void(int)>;

// The document-information block: the workbook's properties and the producer texts, each a
// NUL-terminated UTF-16 array.
struct ConvertDocumentInfo {
  WCHAR szTitle[200] = {};
  WCHAR szSubject[200] = {};
  WCHAR szAuthor[100] = {};
  WCHAR szKeywords[500] = {};
  WCHAR szCompanyText[200] = {};  // the producer company text
  WCHAR szCreator[200] = {};      // "Varne PDF Rivider Version <driver version>"
  int32_t nPdfA = 0;              // settings bit 4: 16 or 0
  WCHAR szComments[500] = {};
  WCHAR szCompany[200] = {};
  WCHAR szCategory[100] = {};
  WCHAR szManager[100] = {};
};
static_assert(sizeof(ConvertDocumentInfo) == 4604);

// The converter's settings record: 10,152 bytes. Texts are NUL-terminated UTF-16 arrays; the
// three std::u16string members and the four lists are owned by the record. The unnamed gaps
// of the shared layout are kept as explicit padding so the offsets stay those of the peer.
struct ConvertSettings {
  WCHAR szSourcePath[260] = {};          // 0: full path of the workbook
  WCHAR szOutputPath[260] = {};          // 520: the PDF; the post-processing may change it
  WCHAR szText1040[260] = {};            // 1040
  WCHAR szText1560[260] = {};            // 1560
  WCHAR szPluginExchangePath[260] = {};  // 2080: the command base's plug-in XML file
  WCHAR szText2600[260] = {};            // 2600
  WCHAR szCultureName[260] = {};         // 3120: culture name of the UI language
  uint64_t nReserved3640 = 0;            // 3640
  uint32_t dwFlags = 0;                  // 3648: the add-in's Settings word
  uint32_t nPad3652 = 0;
  ConvertEntryList list3656;  // 3656
  uint64_t nPad3680 = 0;
  int32_t nRanges[5] = {-1, -1, -1, -1, -1};  // 3688: the first is the Excel page-range selector
  uint32_t nPad3708 = 0;
  ConvertEntryList list3712;  // 3712
  uint64_t nPad3736 = 0;
  std::u16string sHeadingLevel;  // 3744: the heading level text (settings bit 2)
  uint64_t nPad3776 = 0;
  int32_t nValue3784 = 0;  // 3784
  uint32_t nPad3788 = 0;
  ConvertEntryList list3792;  // 3792
  uint64_t nPad3816 = 0;
  std::u16string sText3824;  // 3824
  uint64_t nPad3856 = 0;
  int32_t nValue3864 = 0;                  // 3864
  WCHAR szText3868[260] = {};              // 3868
  int32_t nValues4388[4] = {0, -1, 1, 1};  // 4388
  uint8_t reserved4404[24] = {};           // 4404
  uint32_t nPad4428 = 0;
  ConvertEntryList list4432;  // 4432
  uint64_t nPad4456 = 0;
  std::u16string sUserId;  // 4464: the signed-in user ("anonymous" when signed out)
  uint64_t nPad4496 = 0;
  WCHAR szAccessToken[260] = {};   // 4504: the signed-in user's token (empty when signed out)
  int32_t nSourceKind = 0;         // 5024: 0 in the command base, 3 for the Excel add-in
  uint8_t reserved5028[512] = {};  // 5028
  ConvertDocumentInfo docInfo;     // 5540..10143
  uint64_t nReserved10144 = 0;     // 10144
};

static_assert(sizeof(std::u16string) == 32 && sizeof(ConvertEntryList) == 24,
              "the record's string objects and lists keep the peer's sizes");
static_assert(std::is_standard_layout_v<ConvertSettings>);
static_assert(sizeof(ConvertSettings) == 10152);
static_assert(offsetof(ConvertSettings, szOutputPath) == 520);
static_assert(offsetof(ConvertSettings, szText1040) == 1040);
static_assert(offsetof(ConvertSettings, szText1560) == 1560);
static_assert(offsetof(ConvertSettings, szPluginExchangePath) == 2080);
static_assert(offsetof(ConvertSettings, szText2600) == 2600);
static_assert(offsetof(ConvertSettings, szCultureName) == 3120);
static_assert(offsetof(ConvertSettings, nReserved3640) == 3640);
static_assert(offsetof(ConvertSettings, dwFlags) == 3648);
static_assert(offsetof(ConvertSettings, list3656) == 3656);
static_assert(offsetof(ConvertSettings, nRanges) == 3688);
static_assert(offsetof(ConvertSettings, list3712) == 3712);
static_assert(offsetof(ConvertSettings, sHeadingLevel) == 3744);
static_assert(offsetof(ConvertSettings, nValue3784) == 3784);
static_assert(offsetof(ConvertSettings, list3792) == 3792);
static_assert(offsetof(ConvertSettings, sText3824) == 3824);
static_assert(offsetof(ConvertSettings, nValue3864) == 3864);
static_assert(offsetof(ConvertSettings, szText3868) == 3868);
static_assert(offsetof(ConvertSettings, nValues4388) == 4388);
static_assert(offsetof(ConvertSettings, reserved4404) == 4404);
static_assert(offsetof(ConvertSettings, list4432) == 4432);
static_assert(offsetof(ConvertSettings, sUserId) == 4464);
static_assert(offsetof(ConvertSettings, szAccessToken) == 4504);
static_assert(offsetof(ConvertSettings, nSourceKind) == 5024);
static_assert(offsetof(ConvertSettings, reserved5028) == 5028);
static_assert(offsetof(ConvertSettings, docInfo) == 5540);
static_assert(offsetof(ConvertSettings, docInfo.szSubject) == 5940);
static_assert(offsetof(ConvertSettings, docInfo.szAuthor) == 6340);
static_assert(offsetof(ConvertSettings, docInfo.szKeywords) == 6540);
static_assert(offsetof(ConvertSettings, docInfo.szCompanyText) == 7540);
static_assert(offsetof(ConvertSettings, docInfo.szCreator) == 7940);
static_assert(offsetof(ConvertSettings, docInfo.nPdfA) == 8340);
static_assert(offsetof(ConvertSettings, docInfo.szComments) == 8344);
static_assert(offsetof(ConvertSettings, docInfo.szCompany) == 9344);
static_assert(offsetof(ConvertSettings, docInfo.szCategory) == 9744);
static_assert(offsetof(ConvertSettings, docInfo.szManager) == 9944);
static_assert(offsetof(ConvertSettings, nReserved10144) == 10144);

// The converter object, used only through its table of virtual operations (four slots, no
// destructor: the library's DestorQVPDFConvertor destroys it).
class IQVPDFConvertor {
 public:
  // Slot 0: converts settings->szSourcePath into settings->szOutputPath; 0 on success, a
  // negative failure code otherwise (the bridge maps them to messages).
  virtual int32_t Convert(ConvertSettings* settings, ConvertProgress* progress, int32_t reserved) = 0;
  // Slot 1: an option of the converter (the add-in passes 23); the answer is ignored.
  virtual int32_t SetOption(int32_t option) = 0;
  // Slot 2: the PDF printer to print through; 0 on success.
  virtual int32_t SetPrinter(const WCHAR* printerName) = 0;
  // Slot 3: application type and culture name of the UI language; the answer is ignored.
  virtual int32_t Initialize(int32_t appType, const WCHAR* cultureName) = 0;

 protected:
  ~IQVPDFConvertor() = default;
};

// The library's exports, looked up by name.
using PFN_CreateQVPDFConvertor = IQVPDFConvertor* (*)();
using PFN_DestorQVPDFConvertor = void (*)(IQVPDFConvertor* convertor);
constexpr const char kCreateQVPDFConvertorName[] = "CreateQVPDFConvertor";
constexpr const char kDestorQVPDFConvertorName[] = "DestorQVPDFConvertor";
