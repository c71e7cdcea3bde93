/*
 * Joins Excel to the add-in's command base: ribbon callbacks, host events and the document
 * operations the base asks for meet in one object. OnConnection keeps the application, starts the
 * base and advises the event sinks; WorkbookActive and WorkbookDeactive then move the command bar
 * and workbook sinks along, and OnDisconnection or FinalRelease takes them back. Ribbon callbacks
 * mostly turn their argument into a control id and then read or change state kept in the base,
 * such as option bits, mark mode and sign-in status. Rectangles are recorded under sheet ids,
 * which tie them to the document's redaction marks.
 */
#include "addin/host/excel_addin.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "addin/account/user_avatar.h"
#include "addin/command/addin_utilities.h"
#include "addin/command/rms_protection_command.h"
#include "addin/command/web_links.h"
#include "addin/excel/conversion_checks.h"
#include "addin/excel/conversion_operations.h"
#include "addin/excel/document_properties_reader.h"
#include "addin/excel/workbook_queries.h"
#include "addin/redaction/late_bound.h"
#include "addin/redaction/mark_removal.h"
#include "addin/redaction/mark_selection.h"
#include "addin/ribbon/ribbon_builder.h"
#include "addin/ribbon/ribbon_definition.h"
#include "addin/rights/document_permission.h"
#include "addin/rights/png_bitmap.h"
#include "addin/rights/redaction_menu.h"
#include "addin/rights/rms_identity.h"
#include "addin/rights/rms_redaction.h"
#include "addin/rights/rms_template_menu.h"
#include "core/graphics/dib.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/office/late_bound.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/handle.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/synchronization.h"
#include "services/localization/addin_localization.h"

namespace {

// While this event exists (the maker's SDK drives Excel), the add-in stays inactive.
const WCHAR kInactiveEventName[] = u"Varne_CreatorSDKExcel_Event";

// Turns a failed HRESULT into a _com_error, which most callbacks catch and turn back into their
// return code. Success codes other than S_OK, such as S_FALSE, pass.
void RaiseOnFailure(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
}

// VARIANT_TRUE is -1, all 16 bits set, so comparing a value with kFalse also accepts other
// non-zero values as true.
constexpr VARIANT_BOOL kTrue = VARIANT_TRUE;
constexpr VARIANT_BOOL kFalse = VARIANT_FALSE;

// The control Excel passes, as IRibbonControl: null when the argument is missing or of
// another kind; any other failure of the query is raised.
IRibbonControlPtr QueryRibbonControl(IDispatch* argument) {
  IRibbonControlPtr control;
  if (!argument) return control;
  IRibbonControl* queried = nullptr;
  HRESULT hr = KtwQueryExcelObject(argument, &queried);
  if (hr == E_NOINTERFACE) return control;
  RaiseOnFailure(hr);
  // Attach takes over the reference the query returned; a plain assignment would add a second one
  // that nobody releases.
  control.Attach(queried);
  return control;
}

// The length comes from the BSTR itself. A null control and a null BSTR both give an empty id,
// which matches none of the ids compared in the callbacks.
std::u16string ControlId(IRibbonControl* control) {
  if (!control) return std::u16string();
  _bstr_t id = control->GetId();
  const WCHAR* text = static_cast<const WCHAR*>(id);
  return text ? std::u16string(text, id.length()) : std::u16string();
}

// The option check boxes and the settings bits they stand for; 0 for any other id.
DWORD OptionBit(const std::u16string& id) {
  if (id == u"VarneDocInfo") return kSettingDocInfo;
  if (id == u"VarneViewResult") return kSettingViewResult;
  if (id == u"VarnePDFA_1b") return kSettingsPdfA;
  if (id == u"VarnePromptName") return kSettingPromptName;
  return 0;
}

// A bitmap of the PNG decoder as 32-bit rows, top row first, bytes blue, green, red, alpha
// (colours multiplied by alpha; grey and RGB images opaque).
std::vector<uint8_t> BgraPixels(const CQV_DIBitmap& bitmap) {
  const int32_t width = bitmap.m_Width;
  const int32_t height = bitmap.m_Height;
  // Rows are packed without padding: row y starts at byte y * width * 4, so in a picture 10 pixels
  // wide row 3 starts at byte 120. PictureFromPixels relies on this when it copies all rows at
  // once.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  const uint32_t format = bitmap.GetFormat();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* source = bitmap.GetScanline(y);
    uint8_t* target = pixels.data() + static_cast<size_t>(y) * width * 4;
    for (int32_t x = 0; x < width; ++x, target += 4) {
      // ARGB pixels are copied as they are, RGB pixels take three source bytes and get alpha 255,
      // and any other format is read as one grey byte per pixel, repeated in the three colours.
      if (format == kDibArgb) {
        std::memcpy(target, source + 4 * x, 4);
      } else if (format == kDibRgb) {
        std::memcpy(target, source + 3 * x, 3);
        target[3] = 0xFF;
      } else {
        target[0] = target[1] = target[2] = source[x];
        target[3] = 0xFF;
      }
    }
  }
  return pixels;
}

// 32-bit rows as the ribbon takes them: a top-down DIB section wrapped into a picture that owns
// it. Null when the section or the picture cannot be made.
IPictureDisp* PictureFromPixels(int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the section top-down, which is the row order BgraPixels delivers; with
  // a positive height the picture would stand on its head.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!section || !bits) return nullptr;
  // One copy is enough because 32-bit rows need no padding in a DIB. The vector must hold no more
  // than width * height * 4 bytes, or the copy would run past the section.
  std::memcpy(bits, pixels.data(), pixels.size());
  PICTDESC desc = {};
  desc.cbSizeofstruct = sizeof desc;
  desc.picType = PICTYPE_BITMAP;
  desc.hbitmap = section;
  IPictureDisp* picture = nullptr;
  // TRUE hands the bitmap to the picture, which deletes it when it is released. Only after a
  // failed call does the section still belong to this function.
  if (FAILED(OleCreatePictureIndirect(&desc, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(&picture)))) {
    DeleteObject(section);
    return nullptr;
  }
  return picture;
}

// The ribbon's image for a resource id; null when the resource is missing or does not decode.
IPictureDisp* LoadRibbonPicture(uint32_t resourceId) {
  std::unique_ptr<CQV_DIBitmap> bitmap(LoadPngResourceBitmap(resourceId));
  if (!bitmap) return nullptr;
  return PictureFromPixels(bitmap->m_Width, bitmap->m_Height, BgraPixels(*bitmap));
}

constexpr int32_t kUserPictureSize = 32;

// The share of source pixel i (of count) in target pixel t (of size), in units of 1 / size of a
// source pixel: the overlap of [i * size, (i + 1) * size) with [t * count, (t + 1) * count).
int64_t Coverage(int64_t i, int64_t t, int64_t count, int64_t size) {
  // Both pixel rows are laid on one scale of count * size units, so the arithmetic stays in whole
  // numbers. With count 64 and size 32, source pixel 2 spans [64, 96) and target pixel 1 spans
  // [64, 128): the overlap is 32, all of the source pixel. Source pixel 4 starts at 128 and gives
  // 0.
  const int64_t from = std::max(i * size, t * count);
  const int64_t to = std::min((i + 1) * size, (t + 1) * count);
  return to > from ? to - from : 0;
}

// Premultiplied 32-bit rows stretched to size x size, each target pixel the area average of the
// source pixels it covers (rounded), every channel alike: a picture of one colour stays exactly
// that colour, and transparent pixels add nothing.
std::vector<uint8_t> StretchPixels(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                   int32_t size) {
  // A picture that already has the target size is returned byte for byte.
  if (width == size && height == size) return pixels;
  std::vector<uint8_t> result(static_cast<size_t>(size) * size * 4);
  // The weights of one target pixel add up to width across and height down, so their products add
  // up to width * height. Dividing by this total turns the weighted sum into an average.
  const int64_t total = static_cast<int64_t>(width) * height;
  for (int32_t ty = 0; ty < size; ++ty) {
    const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(ty) * height / size);
    // The last row is inclusive and may lie one past the rows really covered: for height 64 and
    // size 32, target row 0 gets y0 = 0 and y1 = 2, and row 2 then weighs 0. The limit height - 1
    // keeps the last target row inside the source, where the formula alone would give 64. The
    // columns below work the same way.
    const int32_t y1 =
        static_cast<int32_t>(std::min<int64_t>(height - 1, (static_cast<int64_t>(ty) + 1) * height / size));
    for (int32_t tx = 0; tx < size; ++tx) {
      const int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(tx) * width / size);
      const int32_t x1 =
          static_cast<int32_t>(std::min<int64_t>(width - 1, (static_cast<int64_t>(tx) + 1) * width / size));
      uint64_t sums[4] = {};
      for (int32_t y = y0; y <= y1; ++y) {
        const int64_t wy = Coverage(y, ty, height, size);
        if (!wy) continue;
        for (int32_t x = x0; x <= x1; ++x) {
          const int64_t w = wy * Coverage(x, tx, width, size);
          const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
          for (int c = 0; c < 4; ++c) sums[c] += static_cast<uint64_t>(w) * p[c];
        }
      }
      uint8_t* out = result.data() + (static_cast<size_t>(ty) * size + tx) * 4;
      // Adding half the total rounds to the nearest value. For a 64 by 64 source the total is 4096
      // and each of the four covered pixels weighs 1024; values 10, 10, 11 and 11 sum to 43008,
      // and (43008 + 2048) / 4096 gives 11. The average cannot exceed 255, so the cast loses
      // nothing.
      for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((sums[c] + total / 2) / total);
    }
  }
  return result;
}

// The user's picture file drawn stretched into the gallery's 32 by 32 picture, through the same
// decoder and conversion as the ribbon's own images. The out picture is left alone when the file
// cannot be read or decoded.
void LoadPngAsPictureDisp(std::u16string path, IPictureDisp** ppdispImage) {
  std::vector<uint8_t> bytes;
  if (!ppdispImage || !ReadUserAvatarFile(path, bytes) || bytes.empty()) return;
  std::unique_ptr<CQV_DIBitmap> decoded(DecodePngBitmap(bytes.data(), static_cast<uint32_t>(bytes.size())));
  if (!decoded) return;
  // The picture is stretched to the square without keeping its proportions: a 64 by 32 picture is
  // halved across and left as it is down.
  std::vector<uint8_t> fitted =
      StretchPixels(decoded->m_Width, decoded->m_Height, BgraPixels(*decoded), kUserPictureSize);
  if (IPictureDisp* picture = PictureFromPixels(kUserPictureSize, kUserPictureSize, fitted))
    *ppdispImage = picture;
}

}  // namespace

CExcelAddin::CExcelAddin() = default;

CExcelAddin::~CExcelAddin() = default;

// ATL calls this when the last reference is gone but before the destructor, so the members the
// sinks need still exist. Sinks that OnDisconnection has already taken back are skipped, and no
// exception may leave through the release.
void CExcelAddin::FinalRelease() {
  // A source must not keep calling into an object that is gone, whether or not Excel
  // disconnected it first.
  try {
    UnadviseAllSinks();
  } catch (...) {
  }
}

// ---- IDispatch ----

STDMETHODIMP CExcelAddin::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CExcelAddin::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CExcelAddin::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID,
                                        DISPID* rgDispId) {
  // Names are looked up in the same dispatch map that Invoke uses, so the ids given out here are
  // the ones Invoke understands. The locale plays no part.
  return ATL::KtwDispatchGetIDsOfNames(_GetDispatchMap(), riid, rgszNames, cNames, rgDispId);
}

STDMETHODIMP CExcelAddin::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  PumpApartmentCalls();
  return ATL::KtwDispatchInvoke(_GetDispatchMap(), this, dispIdMember, riid, wFlags, pDispParams, pVarResult,
                                pExcepInfo, puArgErr);
}

// ---- ribbon callbacks ----
// The callbacks whose commands are not part of the module yet answer E_NOTIMPL.
// Every state callback answers S_OK without output when there is no command base, no control or
// no out pointer; a failed call into Excel comes back as its COM error.

STDMETHODIMP CExcelAddin::OnClickVarneCreate(IDispatch* pIDispControl) {
  PumpApartmentCalls();
  try {
    if (!pIDispControl) return S_OK;
    IRibbonControl* queried = nullptr;
    HRESULT hr = KtwQueryExcelObject(pIDispControl, &queried);
    if (hr == E_NOINTERFACE) return S_OK;
    RaiseOnFailure(hr);
    // The false argument takes over the reference from the query without adding another.
    IRibbonControlPtr control(queried, false);
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    _bstr_t id = control->GetId();
    const WCHAR* text = static_cast<const WCHAR*>(id);
    base->RunCreateCommand(text ? std::u16string(text, id.length()) : std::u16string());
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

// Finds the resource for the image id and loads it as a picture. An unknown id or a resource that
// does not decode leaves a null picture and still answers S_OK, so the control merely goes without
// an image.
STDMETHODIMP CExcelAddin::GetImage(BSTR pbstrImageId, IPictureDisp** ppdispImage) {
  PumpApartmentCalls();
  ICommonInterface* base = nullptr;
  if (FAILED(GetCommenInterfaceImp(&base)) || !base || !ppdispImage) return S_OK;
  *ppdispImage = nullptr;
  uint32_t resourceId = 0;
  // SysStringLen gives the length of the BSTR, and a null BSTR counts as an empty id.
  std::u16string text =
      pbstrImageId ? std::u16string(pbstrImageId, SysStringLen(pbstrImageId)) : std::u16string();
  if (!LookupRibbonImage(text, &resourceId)) return S_OK;
  try {
    *ppdispImage = LoadRibbonPicture(resourceId);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnLoadCustomUI(IDispatch* RibbonXml) {
  PumpApartmentCalls();
  try {
    IRibbonUIPtr ribbon;
    if (RibbonXml) {
      IRibbonUI* queried = nullptr;
      HRESULT hr = KtwQueryExcelObject(RibbonXml, &queried);
      if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
      if (SUCCEEDED(hr)) ribbon.Attach(queried);
    }
    // The ribbon is replaced even by null when Excel passes nothing or another kind of object. The
    // event handlers test m_spRibbonUI to learn whether there is a ribbon to invalidate.
    m_spRibbonUI = ribbon;
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnVarneSettingGetState(IDispatch* pControl, VARIANT_BOOL* pvarfPressed) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    if (!control || !pvarfPressed) return S_OK;
    const DWORD bit = OptionBit(ControlId(control));
    // Only the four option check boxes get an answer; for any other id the bit is 0 and the out
    // value keeps what the caller put there.
    if (bit) *pvarfPressed = (base->m_dwOptions & bit) ? kTrue : kFalse;
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

// Sets or clears the bit of the clicked check box in m_dwOptions, the word that
// OnVarneSettingGetState reads back and FillConvertSettings uses for the conversion. Ids without a
// bit change nothing.
STDMETHODIMP CExcelAddin::OnClickVarneSetting(IDispatch* pControl, VARIANT_BOOL pressed) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    if (!control) return S_OK;
    const std::u16string id = ControlId(control);
    const DWORD bit = OptionBit(id);
    if (!bit) return S_OK;
    if (pressed != kFalse)
      base->m_dwOptions |= bit;
    else
      base->m_dwOptions &= ~bit;
    // The PDF/A option decides whether other controls are enabled.
    if (bit == kSettingsPdfA && base->m_spRibbonUI) {
      // Invalidate makes Excel ask the state callbacks again, and OnVarneButtonEnable then sees
      // the new bit. Without it the mark and protection buttons would keep their old state until
      // something else refreshed the ribbon.
      HRESULT hr = base->m_spRibbonUI->Invalidate();
      if (FAILED(hr)) _com_issue_errorex(hr, base->m_spRibbonUI, KtwUuidOf<IRibbonUI>());
    }
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickVarneWebsit(IDispatch* pControl) {
  PumpApartmentCalls();
  try {
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    if (control) OpenWebsiteLink(ControlId(control));
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickHomePage(IDispatch* pControl) {
  PumpApartmentCalls();
  try {
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    ICommonInterface* base = nullptr;
    if (control && SUCCEEDED(GetCommenInterfaceImp(&base)) && base) base->StartHomePageWorker();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickRemoveOPDF(IDispatch* pControl) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    // These are the same conditions under which OnVarneButtonEnable enables the button, checked
    // again because the state can have changed since Excel last asked.
    if (control && !base->m_bOpeningHomePage && !base->m_sDocID.IsEmpty()) base->RemoveOPDF();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

// Hands out this object as the command base without adding a reference, so callers must not
// release the pointer and must not keep it beyond the life of the add-in. The callbacks go through
// it to reach the base.
STDMETHODIMP CExcelAddin::GetCommenInterfaceImp(ICommonInterface** ppImpl) {
  if (!ppImpl) return E_POINTER;
  PumpApartmentCalls();
  *ppImpl = static_cast<ICommonInterface*>(this);
  return S_OK;
}

// Sorts the clicks of the redaction menu by control id. Unlike the other ribbon callbacks it
// answers S_OK even when a COM call failed.
STDMETHODIMP CExcelAddin::OnClickVarneRedacted(IDispatch* pControl) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    if (!control) return S_OK;
    const std::u16string id = ControlId(control);
    // The split button repeats the last choice from its menu: m_nMarkMode 0 starts the rectangle
    // tool and 1 marks the current selection. The two menu items below set the mode before acting,
    // so the next click on the button does the same again.
    if (id == u"SplitMarkButton") {
      if (base->m_nMarkMode == 0)
        base->MarkArea();
      else if (base->m_nMarkMode == 1)
        base->MarkSelectionForRedaction();
    } else if (id == u"VarneSplitMenuMark") {
      base->m_nMarkMode = 0;
      base->MarkArea();
    } else if (id == u"VarneSplitMenuSelect") {
      base->m_nMarkMode = 1;
      base->MarkSelectionForRedaction();
    } else if (id == u"VarneSplitMenuRemove") {
      base->UnmarkAll();
    } else if (id == u"VarneRedactStandardButton") {
      // The mode is set just for this conversion and cleared after it, so that a later Convert
      // from another button runs without it.
      base->m_bRedactionMode = true;
      base->Convert();
      base->m_bRedactionMode = false;
      base->RefreshIdentityButtons();
    } else if (id == u"VarneRedactRMSButton") {
      base->m_bSilentRMS = 0;
      // Here the issuer is -1, while the refresh entry below starts from 0, so the two requests
      // can be told apart.
      base->m_nRefreshIssuer = -1;
      RefreshRmsTemplates(*base, nullptr);
    } else if (id.find(u"VarneRedactRefreash") != std::u16string::npos) {
      base->m_nRefreshIssuer = 0;
      for (size_t at = 10; at < id.size() && id[at] >= u'0' && id[at] <= u'9'; ++at)
        base->m_nRefreshIssuer = base->m_nRefreshIssuer * 10 + (id[at] - u'0');
      base->m_bSilentRMS = 0;
      base->m_mapRmsTemplates.clear();
      RefreshRmsTemplates(*base, nullptr);
    } else {
      // Any id not matched above ends here and is passed on whole as the choice for a
      // rights-managed redaction. A new menu id therefore needs its own branch before this one.
      RunRmsRedaction(*base, id.c_str());
      base->RefreshIdentityButtons();
    }
  } catch (const _com_error& error) {
    // The click has done what it could; Excel is not told of a ribbon that went away.
    (void)error.Description();
  }
  return S_OK;
}

// Decides in steps: the host version picks the rules, a missing PDF export or a protected view
// turns everything off, single controls add their own conditions, and the print permission has the
// last word. Ids without a rule stay enabled.
STDMETHODIMP CExcelAddin::OnVarneButtonEnable(IDispatch* pControl, VARIANT_BOOL* pvarfEnabled) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    if (!control || !pvarfEnabled) return S_OK;
    const std::u16string id = ControlId(control);
    const bool pdfA = (base->m_dwOptions & kSettingsPdfA) != 0;
    // The identity is read again before m_sDocID is tested, so the answer belongs to the workbook
    // that is active now. While the home page is being opened the answer is no, without asking
    // Excel.
    auto hasDocument = [base] {
      if (base->m_bOpeningHomePage) return false;
      base->RefreshIdentityButtons();
      return !base->m_sDocID.IsEmpty();
    };
    bool enabled = true;
    // Versions below 13 have only the PDF/A rule for the protection button here, and version 12
    // adds the document and sign-in rules further down. On version 11 the home page button thus
    // stays enabled whatever the document.
    if (g_nVbaVersion < 13) {
      if (id == u"VarneRMSProtect") enabled = !pdfA;
    } else {
      _CommandBars* bars = base->GetCommandBars();
      // No command bars count as no PDF export, which disables the control. Both answers are
      // fetched before the test, so the trace can show which of them was the reason.
      const bool saveAsPdf = bars && bars->GetEnabledMsoOrRaise(_bstr_t(u"FileSaveAsPdfOrXps")) != kFalse;
      const bool protectedView = base->isProtectedViewWindow();
      if (!saveAsPdf || protectedView) {
        TraceCommand(u"IMSOfficeAddin::OnVarneButtonEnable FileSaveAsPdfOrXps: %d", saveAsPdf ? 1 : 0);
        TraceCommand(u"IMSOfficeAddin::OnVarneButtonEnable isProtectedViewWindow: %d", protectedView ? 1 : 0);
        TraceCommand(u"IMSOfficeAddin::OnVarneButtonEnable isProtectedDocument: %d",
                     base->isProtectedDocument() ? 1 : 0);
        *pvarfEnabled = kFalse;
        return S_OK;
      }
      // The mark controls need a sheet that can be marked, while the redact menu and the remove
      // command need marks that exist. The PDF/A option turns off all of them.
      if (id == u"SplitMarkButton" || id == u"VarneSplitMenuMark" || id == u"VarneSplitMenuSelect")
        enabled = !pdfA && base->isSupportRedaction(id);
      else if (id == u"VarneRedactDynamicMenu" || id == u"VarneSplitMenuRemove")
        enabled = !pdfA && base->HasMarkedAreas();
      else if (id == u"VarneOPDFHomePageButton" || id == u"VarneOPDFRemoveOPDFButton")
        enabled = hasDocument();
      else if (id == u"VarneRMSProtect")
        enabled = !pdfA;
      else if (id == u"VarneSignInButton")
        enabled = base->m_nSignInStatus != 2;
    }
    // The same two rules as in the branch above, for a host that never entered it.
    if (g_nVbaVersion == 12) {
      if (id == u"VarneOPDFHomePageButton" || id == u"VarneOPDFRemoveOPDFButton")
        enabled = hasDocument();
      else if (id == u"VarneSignInButton")
        enabled = base->m_nSignInStatus != 2;
    }
    // Creating, mailing and redacting produce a PDF, so they also need the right to print. This
    // step can only take the enabled state away: the redact menu needs both marked areas and the
    // print right.
    if (id == u"VarneCreateButton" || id == u"VarneEmailButton" || id == u"VarneRedactDynamicMenu") {
      base->updatePermission();
      if (!base->m_bPrintAuth) enabled = false;
    }
    *pvarfEnabled = enabled ? kTrue : kFalse;
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

// Builds the menu anew on each request, so it follows the state of the base at that moment. The
// returned string belongs to the caller.
STDMETHODIMP CExcelAddin::RedactedMenuContent(IDispatch*, BSTR* pbstrReturnedVal) {
  PumpApartmentCalls();
  ICommonInterface* base = nullptr;
  if (!pbstrReturnedVal || FAILED(GetCommenInterfaceImp(&base)) || !base) return E_POINTER;
  *pbstrReturnedVal = nullptr;
  try {
    const std::u16string menu = BuildRedactionMenuContent(*base);
    *pbstrReturnedVal = SysAllocStringLen(menu.c_str(), static_cast<UINT>(menu.size()));
  } catch (const _com_error& error) {
    return error.Error();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return *pbstrReturnedVal ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CExcelAddin::OnVarneCtrlVisible(IDispatch* pIDispCtrl, VARIANT_BOOL* pvarfVisible) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    IRibbonControlPtr control = QueryRibbonControl(pIDispCtrl);
    if (!control || !pvarfVisible) return S_OK;
    const std::u16string id = ControlId(control);
    // Status 1 shows the gallery and hides the sign-in button, any other status does the reverse,
    // so exactly one of the two is visible. Other ids keep the value the caller passed in.
    const bool signedIn = base->m_nSignInStatus == 1;
    if (id == u"VarneSignInButton")
      *pvarfVisible = signedIn ? kFalse : kTrue;
    else if (id == u"VarneSignInGallery")
      *pvarfVisible = signedIn ? kTrue : kFalse;
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickGalleryItem(IDispatch*, BSTR stringId, int) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    base->OnGalleryItem(stringId ? std::u16string(stringId, SysStringLen(stringId)) : std::u16string());
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickVarneSignIn(IDispatch*) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    HRESULT hr = GetCommenInterfaceImp(&base);
    TraceCommand(u"IMSOfficeAddin::OnClickVarneSignIn 1 pCommenInterfaceImp: %d", base ? 1 : 0);
    if (FAILED(hr) || !base) return S_OK;
    base->OnSignInButton();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::ChangeUserImage(IDispatch*, IPictureDisp** ppdispImage) {
  PumpApartmentCalls();
  ICommonInterface* base = nullptr;
  if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
  TraceCommand(u"IMSOfficeAddin::ChangeUserImage");
  // Only a signed-in user has a picture; otherwise the ribbon keeps what it shows.
  if (m_sUserImage.empty() || m_nSignInStatus != 1) return S_OK;
  try {
    LoadPngAsPictureDisp(m_sUserImage, ppdispImage);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::GetUserName(IDispatch* pControl, BSTR* pbstrReturnedVal) {
  PumpApartmentCalls();
  try {
    ICommonInterface* base = nullptr;
    if (FAILED(GetCommenInterfaceImp(&base)) || !base) return S_OK;
    // A null control is reported as E_POINTER here, while a control of another kind or with
    // another id gets S_OK and no name.
    if (!pControl) _com_issue_error(E_POINTER);
    IRibbonControlPtr control = QueryRibbonControl(pControl);
    if (control && pbstrReturnedVal && ControlId(control) == u"VarneSignInGallery")
      *pbstrReturnedVal = SysAllocStringLen(m_sUserName.c_str(), static_cast<UINT>(m_sUserName.size()));
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickVarnePDFToWord(IDispatch*) {
  PumpApartmentCalls();
  OpenPdfToWord();
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickVarneTranslate(IDispatch*) {
  PumpApartmentCalls();
  OpenTranslate();
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnClickRMSProtect(IDispatch*) {
  ShowRmsProtectionSettings(m_sTempSettingsFile);
  return S_OK;
}

// ---- _IDTExtensibility2 ----

STDMETHODIMP CExcelAddin::OnConnection(IDispatch* Application, ext_ConnectMode, IDispatch*, SAFEARRAY**) {
  OutputDebugStringA("CExcelAddin::OnConnection");
  try {
    // Cleared first, so that a failed query cannot leave an application from an earlier connection
    // in place.
    m_spApp = nullptr;
    if (Application) {
      // Late-bound where our declarations are not Excel's vtables; objects reached from it are
      // wrapped in turn, so the queries below for sheets and permissions stay plain queries.
      _Application* app = nullptr;
      HRESULT hr = KtwConnectExcelApplication(Application, &app);
      if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
      if (SUCCEEDED(hr)) m_spApp.Attach(app);
    }

    // Only the existence of the event matters, so its handle is closed at once. The early S_OK
    // comes before connect and before any sink is advised: Excel sees a loaded add-in that follows
    // no events.
    HANDLE inactive = OpenEventW(EVENT_ALL_ACCESS, FALSE, kInactiveEventName);
    if (inactive) {
      CloseHandle(inactive);
      return S_OK;
    }

    if (connect() != 0) return E_NOTIMPL;

    // Advised only after connect has succeeded, since the handlers use the base it sets up.
    RaiseOnFailure(CAppEventsSink::DispEventAdvise(m_spApp));

    m_spCommandBars = m_spApp->GetCommandBars();
    // The check avoids advising the same sink twice, which would lose the connection needed to
    // take the first one back.
    if (m_spCommandBars && !SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this)))
      RaiseOnFailure(CCommandBarsEventsSink::DispEventAdvise(m_spCommandBars));

    // A workbook that is already active gets its setup here instead of waiting for WorkbookActive.
    _WorkbookPtr book = m_spApp->GetActiveWorkbook();
    if (book) {
      AdviseWorkbookSink(book);
      // The saved marks are read before the sheet map is built, because SerializeSheetIDMap
      // refuses to load ids once the workbook has an entry. RefreshSheetShapes comes last, as it
      // files the rectangles under the ids of that map.
      LoadDocMarks(book->GetCustomXMLParts());
      BuildSheetIdMap(book);
      IDispatch* sheet = nullptr;
      RaiseOnFailure(m_spApp->get_ActiveSheet(&sheet));
      // Takes over the reference that get_ActiveSheet returned, so it is released on every way
      // out.
      IDispatchPtr active(sheet, false);
      RefreshSheetShapes(active);
    }
  } catch (const _com_error& error) {
    return error.Error();
  }
  return S_OK;
}

STDMETHODIMP CExcelAddin::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
  PumpApartmentCalls();
  try {
    // The sinks go first, so that no event reaches the base while it is being shut down.
    // Exceptions are answered with S_OK and do not reach Excel.
    UnadviseAllSinks();
    return disconnect();
  } catch (...) {
    return S_OK;
  }
}

STDMETHODIMP CExcelAddin::OnAddInsUpdate(SAFEARRAY**) {
  PumpApartmentCalls();
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnStartupComplete(SAFEARRAY**) {
  PumpApartmentCalls();
  return E_NOTIMPL;
}

STDMETHODIMP CExcelAddin::OnBeginShutdown(SAFEARRAY**) {
  PumpApartmentCalls();
  return E_NOTIMPL;
}

// ---- IRibbonExtensibility ----

STDMETHODIMP CExcelAddin::GetCustomUI(BSTR, BSTR* RibbonXml) {
  PumpApartmentCalls();
  if (!RibbonXml) return E_POINTER;
  *RibbonXml = nullptr;
  // Every Excel window gets the same ribbon, whatever it asks for. Running out of memory is
  // answered as a COM failure: an exception must not leave through the host's call.
  try {
    // The XML depends on the host version and on the conditions read at this moment. Later changes
    // show through the callbacks, not through new XML.
    std::u16string xml = BuildRibbonXml(g_nVbaVersion, ReadRibbonConditions());
    *RibbonXml = SysAllocStringLen(xml.c_str(), static_cast<UINT>(xml.size()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return *RibbonXml ? S_OK : E_OUTOFMEMORY;
}

// ---- sinks ----

void CExcelAddin::AdviseWorkbookSink(IDispatch* workbook) {
  // The workbook is remembered only after the advise succeeded, so m_spSinkWorkbook names an
  // object the sink is really connected to. UnadviseAllSinks needs it to disconnect from the same
  // object.
  RaiseOnFailure(CWorkbookEventsSink::DispEventAdvise(workbook));
  m_spSinkWorkbook = workbook;
}

void CExcelAddin::UnadviseWorkbookSink(IDispatch* workbook) {
  CWorkbookEventsSink::DispEventUnadvise(workbook);
  m_spSinkWorkbook = nullptr;
}

// Each sink is tested before it is taken back, so the method may run twice, as it does when
// OnDisconnection is followed by FinalRelease.
void CExcelAddin::UnadviseAllSinks() {
  if (SinkAdvised(static_cast<CAppEventsSink&>(*this))) {
    CAppEventsSink::DispEventUnadvise(m_spApp);
  }
  if (m_spCommandBars && SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this)))
    CCommandBarsEventsSink::DispEventUnadvise(m_spCommandBars);
  // The workbook keeps sink 2 until it is deactivated; a disconnect in between must take it
  // back, or the workbook would call into an add-in that is gone.
  if (SinkAdvised(static_cast<CWorkbookEventsSink&>(*this))) UnadviseWorkbookSink(m_spSinkWorkbook);
}

// The caller must have checked that m_spRibbonUI is not null. A failure is raised together with
// the error information of the ribbon object.
void CExcelAddin::InvalidateRibbon() {
  HRESULT hr = m_spRibbonUI->Invalidate();
  if (FAILED(hr)) _com_issue_errorex(hr, m_spRibbonUI, KtwUuidOf<IRibbonUI>());
}

void CExcelAddin::OnWorkbookOpen(IDispatch*) {
  PumpApartmentCalls();
  if (m_spRibbonUI) InvalidateRibbon();
}

// Only traces; the cancel argument stays untouched, so the workbook closes as the user asked. The
// save event below is treated the same way.
void CExcelAddin::OnWorkbookBeforeClose(IDispatch*, VARIANT_BOOL*) {
  OutputDebugStringA("CExcelAddin::OnWorkbookBeforeClose");
}

void CExcelAddin::OnWorkbookBeforeSave(IDispatch*, VARIANT_BOOL, VARIANT_BOOL*) {
  OutputDebugStringA("CExcelAddin::OnWorkbookBeforeSave");
}

void CExcelAddin::OnNewWorkbook(IDispatch*) {
  OutputDebugStringA("CExcelAddin::OnNewWorkbook");
}

void CExcelAddin::SheetSelectionChange(IDispatch*, IDispatch*) {
  OutputDebugStringA("CExcelAddin::SheetSelectionChange");
}

// Connects the sinks to the workbook that has come to the front and refreshes what the ribbon
// shows for it. Without a loaded ribbon it does nothing.
void CExcelAddin::WorkbookActive(IDispatch* Wb) {
  OutputDebugStringA("CExcelAddin::WorkbookActive");
  PumpApartmentCalls();
  if (!m_spRibbonUI) return;
  // The old command bars must be unadvised before the pointer is replaced, because the disconnect
  // needs the object the sink was advised on.
  if (SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this)))
    CCommandBarsEventsSink::DispEventUnadvise(m_spCommandBars);
  if (!m_spApp) _com_issue_error(E_POINTER);
  m_spCommandBars = m_spApp->GetCommandBars();
  if (m_spCommandBars) RaiseOnFailure(CCommandBarsEventsSink::DispEventAdvise(m_spCommandBars));
  // A sink still connected is left alone, since this event can come for a workbook that
  // OnConnection has already advised.
  if (!SinkAdvised(static_cast<CWorkbookEventsSink&>(*this)) && Wb) AdviseWorkbookSink(Wb);
  // The identity is read before the ribbon is invalidated, so the callbacks Excel then makes find
  // the values of this workbook.
  RefreshIdentityButtons();
  InvalidateRibbon();
}

void CExcelAddin::WorkbookDeactive(IDispatch* Wb) {
  OutputDebugStringA("CExcelAddin::WorkbookDeactive");
  PumpApartmentCalls();
  if (!m_spRibbonUI) return;
  if (m_spCommandBars && SinkAdvised(static_cast<CCommandBarsEventsSink&>(*this))) {
    // If marking left Excel's rectangle tool switched on, it is switched off here so that it does
    // not stay active in the next workbook. The flag is cleared even when the user has already
    // released the tool.
    if (m_bMarkToolActive != 0 && g_nVbaVersion >= 13) {
      _bstr_t rectangle(u"ShapeRectangle");
      VARIANT_BOOL pressed = m_spCommandBars->GetPressedMsoOrRaise(rectangle);
      // VARIANT_TRUE is -1, which is 65535 as an unsigned short, so only that exact value counts
      // as pressed. The command is a toggle: running it while the tool is off would switch it on.
      if (static_cast<unsigned short>(pressed) > 65534) m_spCommandBars->ExecuteMsoOrRaise(rectangle);
      m_bMarkToolActive = 0;
    }
    CCommandBarsEventsSink::DispEventUnadvise(m_spCommandBars);
  }
  UnadviseWorkbookSink(Wb);
  InvalidateRibbon();
}

void CExcelAddin::OnSheetActivate(IDispatch*) {
  OutputDebugStringA("CExcelAddin::OnSheetActivate");
}

void CExcelAddin::OnSheetDectivate(IDispatch*) {
  OutputDebugStringA("CExcelAddin::OnSheetDectivate");
}

void CExcelAddin::OnCommandBarsUpdate() {
  OutputDebugStringA("CExcelAddin::OnCommandBarsUpdate");
}

// ---- the Excel side of the command base ----

int CExcelAddin::GetVbaVersion() {
  g_nVbaVersion = ExcelQueries::GetVbaVersion(m_spApp);
  return g_nVbaVersion;
}

std::u16string CExcelAddin::GetDocumentFullName() {
  return ExcelQueries::GetDocumentFullName(m_spApp);
}

bool CExcelAddin::SaveDocument(int) {
  return ExcelQueries::SaveDocument(m_spApp);
}

bool CExcelAddin::DocumentNeedsSaving(const std::u16string& fullName) {
  return ExcelQueries::DocumentNeedsSaving(m_spApp, fullName);
}

// The base fills the common settings first, and the values of Excel are laid over them. False from
// either step means that the settings must not be used for a conversion.
bool CExcelAddin::FillConvertSettings(ConvertSettings& settings) {
  if (!ICommonInterface::FillConvertSettings(settings)) return false;
  settings.nSourceKind = 3;
  if (ExcelQueries::ReadDocumentProperties(m_spApp, m_dwOptions, settings.docInfo) == 0) return false;
  settings.nRanges[0] = m_nPageRange;
  // Set after ReadDocumentProperties, which works on the same docInfo. The value is the option bit
  // itself, so readers should test it for non-zero rather than for 1.
  settings.docInfo.nPdfA = static_cast<int32_t>(m_dwOptions & kSettingsPdfA);
  return true;
}

// The base handles its part of every stage; only stage 1 adds the checks before a conversion.
// False stops the command.
bool CExcelAddin::CheckAndPopupLoginTipDlg(int stage, WCHAR* identity) {
  try {
    ICommonInterface::CheckAndPopupLoginTipDlg(stage, identity);
    if (stage != 1) return true;
    if (!ExcelQueries::CheckBeforeConversion(m_spApp, g_nVbaVersion, [this] { return SaveDocument(0); }))
      return false;
    // A conversion that passed the checks starts with page range -1, so a range from an earlier
    // run does not carry over; FillConvertSettings copies the value into the settings.
    m_nPageRange = -1;
    return true;
  } catch (...) {
    // Any exception, also one that is no COM error, ends in message 452 and a refusal, so no
    // conversion starts after checks that broke off.
    MessageBoxById(GetActiveWindow(), 452, MB_ICONINFORMATION);
    return false;
  }
}

// The cloud identity lives in the active workbook's custom XML parts; without a workbook there
// is nothing to read and nothing is stored.
CQV_WideString CExcelAddin::ReadDocId() {
  // A missing application is treated like a missing workbook, so the read gives an empty id
  // instead of an error. The three methods below do the same, and the two that store answer false.
  _WorkbookPtr book = m_spApp ? m_spApp->GetActiveWorkbook() : nullptr;
  return book ? ReadDocIdPart(book->GetCustomXMLParts()) : CQV_WideString();
}

CQV_WideString CExcelAddin::ReadVersionId() {
  _WorkbookPtr book = m_spApp ? m_spApp->GetActiveWorkbook() : nullptr;
  return book ? ReadVersionIdPart(book->GetCustomXMLParts()) : CQV_WideString();
}

bool CExcelAddin::StoreDocId(const CQV_WideString& docId) {
  _WorkbookPtr book = m_spApp ? m_spApp->GetActiveWorkbook() : nullptr;
  return book ? WriteDocIdPart(book->GetCustomXMLParts(), docId) : false;
}

bool CExcelAddin::StoreVersionId(const CQV_WideString& versionId) {
  _WorkbookPtr book = m_spApp ? m_spApp->GetActiveWorkbook() : nullptr;
  return book ? WriteVersionIdPart(book->GetCustomXMLParts(), versionId) : false;
}

void CExcelAddin::LoadDocMarks(_CustomXMLParts* parts) {
  ICommonInterface::LoadDocMarks(parts, false);
}

void CExcelAddin::BuildSheetIdMap(_Workbook* workbook) {
  // When a rebuild finds that worksheets are gone, the marks of that workbook are compared with
  // the rectangles still there. The lambda may hold this, because m_sheetIdentity is part of the
  // same object. A key without marks is ignored.
  m_sheetIdentity.m_onStaleSheets = [this](uint32_t key) {
    if (DocMarks* entry = FindDocMarks(key)) SyncMarksWithShapes(entry);
  };
  m_sheetIdentity.BuildSheetIdMap(m_spApp, workbook);
}

uint32_t CExcelAddin::GetWorkbookKey() {
  return m_sheetIdentity.GetWorkbookKey(m_spApp);
}

bool CExcelAddin::SerializeSheetIDMap(CXML_Element* parent, bool load) {
  return m_sheetIdentity.SerializeSheetIDMap(m_spApp, parent, load);
}

void CExcelAddin::SyncMarksWithShapes(DocMarks* entry) {
  try {
    std::shared_ptr<CShapeInfoCollection> current = m_sheetIdentity.CollectRectangles(m_spApp);
    // Without a complete list of rectangles nothing may be pruned, or marks whose shapes merely
    // could not be read would be lost.
    if (current) PruneDocMarks(entry, current.get());
  } catch (const _com_error& error) {
    (void)error.Description();  // nothing is pruned
  }
}

int32_t CExcelAddin::SheetIdOf(_Workbook* workbook, IDispatch* sheet) {
  return m_sheetIdentity.GetSheetId(m_spApp, workbook, sheet);
}

// Reloads the shape records for one sheet. A chart sheet is no worksheet, so its shapes stay null
// and LoadSheetShapeInfos just empties the records. COM errors end here, because the caller has
// nothing to undo.
void CExcelAddin::RefreshSheetShapes(IDispatch* sheet) {
  if (!sheet) return;
  try {
    ShapesPtr shapes;
    _Worksheet* worksheet = nullptr;
    HRESULT hr = sheet->QueryInterface(KtwUuidOf<_Worksheet>(), reinterpret_cast<void**>(&worksheet));
    if (FAILED(hr) && hr != E_NOINTERFACE) _com_issue_error(hr);
    _WorksheetPtr held(worksheet, false);
    if (held) {
      Shapes* raw = nullptr;
      RaiseOnFailure(held->get_Shapes(&raw));
      shapes.Attach(raw);
    }
    if (!m_spApp) _com_issue_error(E_POINTER);
    _WorkbookPtr book = m_spApp->GetActiveWorkbook();
    // Without a workbook or a worksheet the id is -1, the value GetSheetId also gives for a sheet
    // it does not know.
    int32_t sheetId = book && held ? SheetIdOf(book, sheet) : -1;
    LoadSheetShapeInfos(shapes, sheetId, true);
  } catch (const _com_error&) {
  }
}

void CExcelAddin::LoadSheetShapeInfos(Shapes* shapes, int32_t sheetId, bool invalidateRibbon) {
  try {
    // Both collections are emptied before anything can fail, so records of the previous sheet
    // never mix with those of the new one.
    m_marksA.Clear();
    m_marksB.Clear();
    if (!shapes) {
      m_nSheetShapeCount = 0;
    } else {
      LONG count = 0;
      RaiseOnFailure(shapes->get_Count(&count));
      // This counts all shapes, while only rectangles get a record: a sheet with five shapes, two
      // of them rectangles, gives a count of 5 and two entries in m_marksA.
      m_nSheetShapeCount = count;
      AddRectangleShapeInfos(shapes, m_marksA, sheetId);
    }
    if (invalidateRibbon && m_spRibbonUI) InvalidateRibbon();
  } catch (const _com_error&) {
    m_nSheetShapeCount = 0;
  }
}

int CExcelAddin::MarkArea() {
  if (!m_spApp) return 2;
  // Returns 0 when the tool was started and 2 otherwise. WorkbookDeactive reads the flag passed
  // here to decide whether the tool has to be switched off.
  return StartRectangleTool(m_spApp->GetCommandBars(), m_bMarkToolActive) ? 0 : 2;
}

bool CExcelAddin::isSupportRedaction(const std::u16string& controlId) {
  // The general rules of the base come first; if they refuse, Excel is not asked for its active
  // sheet.
  if (!ICommonInterface::isSupportRedaction(controlId)) return false;
  IDispatch* sheet = nullptr;
  RaiseOnFailure(m_spApp->get_ActiveSheet(&sheet));
  IDispatchPtr active(sheet, false);
  // A chart sheet, or no sheet, has no cells to mark.
  return active && LateBound::Answers(active, KtwUuidOf<_Worksheet>());
}

// Removes the marks from the visible worksheets of the active workbook. True says that there was a
// workbook with sheets to work on, not that every mark is gone: a COM error ends the loop early
// and is swallowed.
bool CExcelAddin::UnmarkAll() {
  if (!m_spApp) return false;
  WorkbooksPtr books = m_spApp->GetWorkbooks();
  _WorkbookPtr book = m_spApp->GetActiveWorkbook();
  if (!books || !book) return false;
  try {
    SheetsPtr sheets = book->GetSheets();
    if (!sheets) return false;
    // The rectangle tool is stopped before shapes are removed, so that the user does not go on
    // drawing new marks.
    StopRectangleTool(m_spApp->GetCommandBars(), m_bMarkToolActive);
    std::shared_ptr<CShapeInfoCollection> marks = GetDocMarks();
    const LONG count = sheets->GetCount();
    // Excel collections count from 1, so the last index is count itself.
    for (LONG index = 1; index <= count; ++index) {
      IDispatchPtr item = sheets->GetItem(_variant_t(index));
      _Worksheet* worksheet = nullptr;
      HRESULT hr = item ? item->QueryInterface(KtwUuidOf<_Worksheet>(), reinterpret_cast<void**>(&worksheet))
                        : E_NOINTERFACE;
      // Chart sheets are part of Sheets but are no worksheets; they are skipped, while any other
      // failure ends the removal.
      if (hr == E_NOINTERFACE) continue;
      RaiseOnFailure(hr);
      _WorksheetPtr sheet(worksheet, false);
      // Hidden sheets keep their marks: the user cannot see what would go.
      LONG visible = 0;
      RaiseOnFailure(sheet->get_Visible(0, &visible));
      if (visible != xlSheetVisible) continue;
      Shapes* raw = nullptr;
      RaiseOnFailure(sheet->get_Shapes(&raw));
      ShapesPtr shapes(raw, false);
      LONG shapeCount = 0;
      if (shapes) RaiseOnFailure(shapes->get_Count(&shapeCount));
      if (shapeCount >= 1) RemoveSheetMarks(shapes, SheetIdOf(book, sheet), marks.get());
    }
    if (!m_spRibbonUI) _com_issue_error(E_POINTER);
    // These two controls are enabled only while marks exist, so Excel has to ask for their state
    // again after the removal.
    for (const char16_t* id : {u"VarneSplitMenuRemove", u"VarneRedactDynamicMenu"})
      RaiseOnFailure(m_spRibbonUI->InvalidateControl(_bstr_t(id)));
    IDispatch* active = nullptr;
    RaiseOnFailure(book->get_ActiveSheet(&active));
    IDispatchPtr activeSheet(active, false);
    // Reads the active sheet anew, since the collected records can still hold rectangles that were
    // just removed.
    RefreshSheetShapes(activeSheet);
  } catch (const _com_error& error) {
    (void)error.Description();
  }
  return true;
}

// Gives the free function what it needs from the add-in through a host object: sheet ids, a test
// for shapes already marked, and the flag of the rectangle tool. The host refers to this object
// and is meant for the length of the call.
int CExcelAddin::MarkSelectionForRedaction() {
  CMarkSelectionHost host;
  host.hostVersion = g_nVbaVersion;
  host.sheetId = [this](_Workbook* workbook, IDispatch* sheet) { return SheetIdOf(workbook, sheet); };
  host.isMarked = [this](int32_t shapeId, int32_t sheetId) {
    std::shared_ptr<CShapeInfoCollection> marks = GetDocMarks();
    return marks && marks->ContainsMark(shapeId, sheetId);
  };
  host.markingFlag = &m_bMarkToolActive;
  // The leading :: is needed because the member of the same name hides the free function.
  return ::MarkSelectionForRedaction(m_spApp, host);
}

bool CExcelAddin::isProtectedViewWindow() {
  return ExcelQueries::IsProtectedViewWindow(m_spApp, m_spRibbonUI != nullptr);
}

bool CExcelAddin::isProtectedDocument() {
  return ExcelQueries::IsProtectedViewWindow(m_spApp, m_spRibbonUI != nullptr);
}

bool CExcelAddin::PrepareTransientRun(int flag) {
  return ExcelQueries::PrepareTransientRun(
      m_spApp, flag, g_nVbaVersion,
      [this](_Workbook* workbook, IDispatch* sheet) { return SheetIdOf(workbook, sheet); }, GetDocMarks());
}

bool CExcelAddin::ConvertToFile(std::u16string pdfPath) {
  ConvertSettings settings;
  if (!FillConvertSettings(settings)) return false;
  // At most 259 units are copied so that the terminator lands on index 259 at the latest: a path
  // of 300 units is cut after 259, a path of 40 gets its terminator at index 40.
  size_t length = std::min<size_t>(pdfPath.size(), 259);
  std::copy_n(pdfPath.data(), length, settings.szOutputPath);
  settings.szOutputPath[length] = 0;
  ConvertProgress none;
  // The conversion function reports success as 0, which becomes true here.
  return m_pfnConvert(&settings, none, m_sTempSettingsFile.c_str(), false, true, nullptr, 0, 0, nullptr,
                      nullptr) == 0;
}

bool CExcelAddin::GetTempPdfPaths(std::u16string& first, std::u16string& second) {
  return ExcelQueries::GetTempPdfPaths(m_spApp, first, second);
}

bool CExcelAddin::GetPageAndTagesInfo() {
  // The list names every visible sheet of the active workbook, so the pages of each mark are
  // counted over the whole printed workbook.
  m_vecPageTags.clear();
  // The list is rebuilt on every call, so sheets added, hidden or renamed since the last one are
  // taken into account. The pages found for the marks go to m_mapMarkedAreas.
  for (const std::u16string& text : ExcelQueries::PageTagsOfActiveWorkbook(m_spApp)) {
    CPageTagEntry entry;
    entry.m_sText = text;
    m_vecPageTags.push_back(entry);
  }
  std::vector<std::u16string> tags;
  for (const CPageTagEntry& entry : m_vecPageTags) tags.push_back(entry.m_sText);
  return ExcelQueries::GetPageAndTagesInfo(
      m_spApp, tags, [this](_Workbook* workbook, IDispatch* sheet) { return SheetIdOf(workbook, sheet); },
      GetDocMarks(), m_mapMarkedAreas);
}

_CommandBars* CExcelAddin::GetCommandBars() {
  // Held apart from the sink's command bars, which must stay the object the sink was advised on.
  m_spAskedCommandBars = ExcelQueries::GetCommandBars(m_spApp);
  // The pointer is borrowed: m_spAskedCommandBars keeps it alive until the next call replaces it,
  // so callers must not release it.
  return m_spAskedCommandBars.GetInterfacePtr();
}

// Consumes the reference passed in, whether or not the query succeeds. A null permission goes on
// to UpdatePermission as an empty pointer.
bool CExcelAddin::updatePermission(IDispatch* permission) {
  PermissionPtr held;
  if (permission) {
    Permission* typed = nullptr;
    HRESULT hr = permission->QueryInterface(KtwUuidOf<Permission>(), reinterpret_cast<void**>(&typed));
    // Released before the result is checked, so a failed query does not leak it; typed carries a
    // reference of its own.
    permission->Release();  // slot 40 releases the reference it is handed
    if (FAILED(hr)) _com_issue_error(hr);
    held.Attach(typed);
  }
  // Works on a copy, so an exception from the check leaves m_bPrintAuth at its previous value.
  bool printAuth = m_bPrintAuth;
  bool answer = Rights::UpdatePermission(
      held, GetVbaVersion(),
      [](int version, const std::u16string& domain) {
        return Rights::GetRmsIdentityEmails(version, domain.c_str());
      },
      printAuth, &TraceCommand);
  m_bPrintAuth = printAuth;
  return answer;
}

bool CExcelAddin::updatePermission() {
  TraceCommand(u"CExcelAddin::updatePermission");
  if (!m_spApp) _com_issue_error(E_POINTER);
  _WorkbookPtr book = m_spApp->GetActiveWorkbook();
  TraceCommand(u"CExcelAddin::updatePermission() spDoc: %d",
               static_cast<int>(reinterpret_cast<intptr_t>(book.GetInterfacePtr())));
  // Without a workbook the print right keeps its last value, and false tells the caller that
  // nothing was determined.
  if (!book) return false;
  PermissionPtr permission;
  TraceCommand(u"CExcelAddin::updatePermission()-get_Permission-begin");
  try {
    Permission* raw = nullptr;
    HRESULT hr = book->get_Permission(&raw);
    // Attached before the result is tested, so that a reference handed out is owned in every case.
    // A failure raised below is caught right here and counts as having no permission object.
    permission.Attach(raw);
    TraceCommand(u"CExcelAddin::updatePermission()-get_Permission-end-bOK: %d", hr == S_OK ? 1 : 0);
    if (FAILED(hr)) _com_issue_error(hr);
  } catch (const _com_error& error) {
    TraceCommand(u"CExcelAddin::updatePermission()-catch: %s", error.ErrorMessage());
    permission = nullptr;
  }
  TraceCommand(u"CExcelAddin::updatePermission()-pPermission: %d",
               static_cast<int>(reinterpret_cast<intptr_t>(permission.GetInterfacePtr())));
  if (!permission) {
    TraceCommand(u"CExcelAddin::updatePermission()-if (pPermission == NULL)\n\n");
    // A workbook without a permission object carries no restriction, so printing is allowed.
    m_bPrintAuth = true;
    return true;
  }
  // Detach gives up the reference without releasing it, because the overload releases the one it
  // is handed; passing the held pointer would release it twice.
  return updatePermission(static_cast<IDispatch*>(permission.Detach()));
}

OBJECT_ENTRY_AUTO(CLSID_ExcelAddinZK, CExcelAddin)
