// Dialog templates, dialogs and the modal driver over the real dialog manager (sdk_windowing.h).
//
// The product's dialogs are not resources of its module: their templates are data that the
// module registers at start-up (KtwRegisterDialogTemplate), and the printer plug-in hands its
// property pages over the same way at run time. So on Windows a registered template becomes the
// extended template the dialog manager reads from memory (DLGTEMPLATEEX, for
// DialogBoxIndirectParamW and PSP_DLGINDIRECT), built from the same record as on Linux: one
// source for every dialog, the same styles, dialog units, font and controls on both builds. A name
// nobody registered is looked up in the module's dialog resources as Windows does.
#include "platform/win32/dialog_templates.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win32/handle.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/windows/modal_runs.h"

using KtwWindowing::ModalRun;

namespace {

using Block = std::shared_ptr<const std::vector<uint32_t>>;

struct Registered {
  KtwDialogTemplate dialog;
  Block block;
};

struct TemplateStore {
  std::mutex lock;
  std::map<std::pair<HINSTANCE, UINT>, Registered> templates;
  // Blocks of replaced templates: a page made from one may not have read it yet.
  std::vector<Block> retired;
  KtwModalDriver driver;
};

TemplateStore& Store() {
  static auto* store = new TemplateStore;
  return *store;
}

HINSTANCE Normalized(HINSTANCE module) {
  return module ? module : GetModuleHandleW(nullptr);
}

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// Writes the little-endian words of a template, DWORD-aligned where the format asks.
class TemplateWriter {
 public:
  void Word(uint16_t value) { Bytes(&value, sizeof value); }
  void Dword(uint32_t value) { Bytes(&value, sizeof value); }
  void Byte(uint8_t value) { m_bytes.push_back(value); }
  void Text(const std::u16string& text) {
    for (char16_t unit : text) Word(unit);
    Word(0);
  }
  void Align() {
    while (m_bytes.size() % 4) m_bytes.push_back(0);
  }
  Block Finish() {
    Align();
    auto block = std::make_shared<std::vector<uint32_t>>(m_bytes.size() / 4);
    std::memcpy(block->data(), m_bytes.data(), m_bytes.size());
    return block;
  }

 private:
  void Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
  }
  std::vector<uint8_t> m_bytes;
};

// The template as a resource compiler would write it: DIALOGEX with its font, each control a
// child (WS_CHILD added, as the Linux dialog manager adds it) named by its class text.
Block BuildTemplate(const KtwDialogTemplate& dialog) {
  const bool font = (dialog.style & DS_SETFONT) && !dialog.fontFace.empty();
  // A template without a face is shown in the system font there too.
  const LONG style = font ? dialog.style : dialog.style & ~DS_SETFONT;
  TemplateWriter out;
  out.Word(KtwSdk::kDialogTemplateExVersion);
  out.Word(KtwSdk::kDialogTemplateExSignature);
  out.Dword(0);  // help id
  out.Dword(static_cast<uint32_t>(dialog.exStyle));
  out.Dword(static_cast<uint32_t>(style));
  out.Word(static_cast<uint16_t>(dialog.items.size()));
  for (short value : {dialog.x, dialog.y, dialog.cx, dialog.cy}) out.Word(static_cast<uint16_t>(value));
  out.Word(0);  // no menu
  if (dialog.className.empty())
    out.Word(0);  // the dialog class
  else
    out.Text(dialog.className);
  out.Text(dialog.caption);
  if (font) {
    out.Word(dialog.pointSize);
    out.Word(dialog.weight);
    out.Byte(dialog.italic);
    out.Byte(dialog.charSet);
    out.Text(dialog.fontFace);
  }
  for (const KtwDialogItem& item : dialog.items) {
    out.Align();
    out.Dword(0);  // help id
    out.Dword(static_cast<uint32_t>(item.exStyle));
    out.Dword(static_cast<uint32_t>(item.style | WS_CHILD));
    for (short value : {item.x, item.y, item.cx, item.cy}) out.Word(static_cast<uint16_t>(value));
    out.Dword(static_cast<uint32_t>(item.id));
    out.Text(item.className);
    out.Text(item.text);
    out.Word(0);  // no creation data
  }
  return out.Finish();
}

// ---- the modal runs of this thread, innermost last ----

thread_local std::vector<ModalRun*> t_runs;
thread_local UINT_PTR t_timer = 0;
// A driver that keeps claiming to act while its dialog runs on is taken as silent after this many
// acts; the default answer then ends the dialog.
constexpr int kMaxDriverActs = 1000;
constexpr UINT kDriveInterval = 10;

KtwModalDriver CurrentDriver() {
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  return store.driver;
}

}  // namespace

namespace KtwWindowing {

Block RegisteredTemplate(HINSTANCE module, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  auto it = store.templates.find({Normalized(module), id});
  return it == store.templates.end() ? nullptr : it->second.block;
}

ModalRun::ModalRun(DLGPROC procedure, PFNPROPSHEETCALLBACK callback, bool sheet)
    : m_procedure(procedure), m_callback(callback), m_sheet(sheet), m_driven(CurrentDriver() != nullptr) {
  if (!m_driven) return;
  t_runs.push_back(this);
  if (!t_timer) t_timer = SetTimer(nullptr, 0, kDriveInterval, &ModalRun::Drive);
}

ModalRun::~ModalRun() {
  if (!m_driven) return;
  t_runs.erase(std::find(t_runs.begin(), t_runs.end(), this));
  if (t_runs.empty() && t_timer) {
    KillTimer(nullptr, t_timer);
    t_timer = 0;
  }
}

KtwSdk::DialogProc ModalRun::Procedure() const {
  return KtwSdk::SameAbi<KtwSdk::DialogProc>(m_driven && !m_sheet ? &ModalRun::CapturingProcedure
                                                                  : m_procedure);
}

PFNPROPSHEETCALLBACK ModalRun::Callback() const {
  return m_driven ? &ModalRun::CapturingCallback : m_callback;
}

// The first message of the dialog being made comes while its run is the innermost one without a
// window; the caller's procedure takes over the dialog from there.
INT_PTR ModalRun::CapturingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ModalRun* run = t_runs.empty() ? nullptr : t_runs.back();
  if (!run || run->m_window) return FALSE;
  run->m_window = dialog;
  SetWindowLongPtrW(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(run->m_procedure));
  return run->m_procedure ? run->m_procedure(dialog, message, wParam, lParam) : FALSE;
}

int ModalRun::CapturingCallback(HWND sheet, UINT message, LPARAM lParam) {
  ModalRun* run = t_runs.empty() ? nullptr : t_runs.back();
  if (!run) return 0;
  if (message == KtwSdk::kPscbInitialized && !run->m_window) run->m_window = sheet;
  return run->m_callback ? run->m_callback(sheet, message, lParam) : 0;
}

void ModalRun::Drive(HWND, UINT, UINT_PTR, DWORD) {
  ModalRun* run = t_runs.empty() ? nullptr : t_runs.back();
  if (!run || !run->m_window || run->m_acting || !IsWindow(run->m_window)) return;
  KtwModalDriver driver = CurrentDriver();
  if (!driver) return;  // taken away while the dialog runs: the user answers
  run->m_acting = true;
  if (run->m_acts < kMaxDriverActs && driver(run->m_window))
    ++run->m_acts;
  else
    run->AnswerByDefault();
  run->m_acting = false;
}

// The user who does not care, as on Linux: the close box, then Cancel, then the dialog is ended.
void ModalRun::AnswerByDefault() {
  const int step = m_step++;
  if (step == 0) {
    SendMessageW(m_window, WM_CLOSE, 0, 0);
  } else if (m_sheet) {
    if (step == 1)
      SendMessageW(m_window, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    else
      DestroyWindow(m_window);
  } else {
    EndDialog(m_window, IDCANCEL);
  }
}

}  // namespace KtwWindowing

BOOL KtwRegisterDialogTemplate(HINSTANCE module, UINT id, const KtwDialogTemplate& dialog) {
  if (!id || id > 0xFFFF || dialog.items.size() > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Block block = BuildTemplate(dialog);
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  Registered& entry = store.templates[{Normalized(module), id}];
  // The same template registered again (each time a sheet is set up) keeps its block.
  if (entry.block && *entry.block == *block) {
    block = entry.block;
  } else if (entry.block) {
    store.retired.push_back(entry.block);
  }
  entry.dialog = dialog;
  entry.block = std::move(block);
  return TRUE;
}

bool KtwFindDialogTemplate(HINSTANCE module, LPCWSTR name, KtwDialogTemplate* dialog) {
  if (!IS_INTRESOURCE(name)) return false;
  const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  auto it = store.templates.find({Normalized(module), id});
  if (it == store.templates.end()) return false;
  if (dialog) *dialog = it->second.dialog;
  return true;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam) {
  Block block = KtwWindowing::RegisteredTemplate(instance, templateName);
  if (!block && !KtwSdk::HasDialogResource(instance, Wide(templateName))) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  ModalRun run(procedure, nullptr, false);
  if (block)
    return KtwSdk::DialogBoxIndirectParamW(Normalized(instance), block->data(), owner, run.Procedure(),
                                           initParam);
  return KtwSdk::DialogBoxParamW(instance, Wide(templateName), owner, run.Procedure(), initParam);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                        LPARAM initParam) {
  auto proc = KtwSdk::SameAbi<KtwSdk::DialogProc>(procedure);
  if (Block block = KtwWindowing::RegisteredTemplate(instance, templateName))
    return static_cast<HWND>(
        KtwSdk::CreateDialogIndirectParamW(Normalized(instance), block->data(), parent, proc, initParam));
  if (!KtwSdk::HasDialogResource(instance, Wide(templateName))) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HWND>(KtwSdk::CreateDialogParamW(instance, Wide(templateName), parent, proc, initParam));
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  return KtwSdk::EndDialog(dialog, result);
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return KtwSdk::DefDlgProcW(dialog, message, wParam, lParam);
}

void KtwSetModalDriver(KtwModalDriver driver) {
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  store.driver = std::move(driver);
}
