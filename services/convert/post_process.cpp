#include "services/convert/post_process.h"

#include <atomic>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/ostrel_info.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/writer/linearization.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/utf8_codec.h"
#include "platform/outside/printer_plugin_interface.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/file_api.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "redaction/redaction.h"
#include "services/convert/content_marks.h"
#include "services/convert/printer_plugin_bridge.h"
#include "services/logging/log_text.h"
#include "services/logging/module_log.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"

namespace {

// Whether InitPdfEngine started the engine (and ReleasePdfEngine is to stop it).
bool g_bEngineStarted = false;

constexpr uint32_t kPostProcessReadBuffer = 64 * 1024;

// Allocations the engine could not serve on this thread (those it reports rather than handles).
thread_local uint32_t t_EngineOutOfMemory = 0;

void CountEngineOutOfMemory(CQV_MemoryManager*, void*) {
  ++t_EngineOutOfMemory;
}

// Failures go to the trace log; writing there must not throw in turn.
void LogStepFailure(const WCHAR* step, const WCHAR* what) {
  if (!g_pModuleLog) return;
  try {
    g_pModuleLog->Error(SimpleLog::FormatLogText(u"%s: %s", step, what));
  } catch (...) {
  }
}

// Set when a step had its result but could not write it (a full disk, a failed write, no memory left): the
// file is then not what the settings asked for, which PostProcessPdf reports.
thread_local bool t_bResultNotWritten = false;

// Runs one step of post-processing for the add-in inside Excel: running out of memory, in the
// engine or here, ends the step with false and a message in the trace log, never the process.
template <typename Body>
bool GuardedStep(const WCHAR* name, Body&& body) {
  const uint32_t failuresBefore = t_EngineOutOfMemory;
  bool result = false;
  try {
    result = body();
  } catch (const std::bad_alloc&) {
    LogStepFailure(name, u"out of memory");
    t_bResultNotWritten = true;
    return false;
  }
  if (t_EngineOutOfMemory != failuresBefore) {
    LogStepFailure(name, u"the PDF engine ran out of memory");
    t_bResultNotWritten = true;
    return false;
  }
  return result;
}

// A name beside target that no other process or step uses: the target's path, the process id
// and a counter. The file is created empty to hold the name.
std::u16string ReserveTemporaryBeside(const WCHAR* target) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::u16string name = target;
    name += u".";
    name += KtwUtf8ToUtf16(std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
    name += u".tmp";
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return name;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::u16string();
}

// The temporary file replaces destination when written is true; otherwise it goes away and
// destination stays as it was.
bool Finish(const std::u16string& temporary, const WCHAR* destination, bool written) {
  if (written && MoveFileExW(temporary.c_str(), destination, MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temporary.c_str());
  t_bResultNotWritten = true;
  return false;
}

// Writes the parsed document with the creator to a temporary file beside destination; the
// parser is closed before the file takes destination's place (the source may be destination).
bool WriteDocumentReplacing(RIRE_Parser& parser, const WCHAR* destination) {
  std::u16string temporary = ReserveTemporaryBeside(destination);
  if (temporary.empty()) return t_bResultNotWritten = true, false;
  bool written = false;
  {
    RIRE_Creator creator(parser.GetDocument());
    written = creator.Create(temporary.c_str(), 0) == 1;
  }
  parser.CloseParser();
  return Finish(temporary, destination, written);
}

void CopyIdentityHalf(const CQV_ByteString& utf8, WCHAR* half) {
  if (utf8.IsEmpty()) return;
  std::u16string text = KtwUtf8ToUtf16(std::string_view(utf8.c_str(), static_cast<size_t>(utf8.GetLength())));
  // A value that does not fit its half (terminator included) is dropped rather than cut: a cut
  // identifier would name another document.
  if (text.empty() || text.size() >= kIdentityHalfUnits) return;
  std::char_traits<WCHAR>::copy(half, text.c_str(), text.size() + 1);
}

// Object number of an indirect object that an entry names, or 0.
uint32_t ReferencedNumber(RIRE_Object* item) {
  if (!item) return 0;
  if (item->GetType() == kPDFObjReference) {
    RIRE_Object* target = item->Resolve();
    return target ? target->GetObjNum() : 0;
  }
  return item->GetObjNum();
}

bool IsStructElement(RIRE_Dictionary* dictionary) {
  if (!dictionary) return false;
  CQV_ByteString type = dictionary->GetString("Type");
  return !(type == "MCR" || type == "OBJR");
}

// The numbered objects of a number tree: its nodes and the values the Nums arrays name.
void CollectNumberTree(RIRE_Object* node, std::set<uint32_t>& numbers, int32_t depth) {
  RIRE_Dictionary* dictionary = node ? node->GetDict() : nullptr;
  if (!dictionary || depth > 32) return;
  if (uint32_t number = ReferencedNumber(node)) {
    if (!numbers.insert(number).second) return;
  }
  if (RIRE_Array* nums = dictionary->GetArray("Nums")) {
    for (int32_t i = 1; i < nums->GetCount(); i += 2)
      if (uint32_t number = ReferencedNumber(nums->GetItem(i))) numbers.insert(number);
  }
  if (RIRE_Array* kids = dictionary->GetArray("Kids")) {
    for (int32_t i = 0; i < kids->GetCount(); ++i) CollectNumberTree(kids->GetItem(i), numbers, depth + 1);
  }
}

// Takes the logical structure out of the document: every structure element (breadth first
// from the root's kids; marked-content and object references are not followed), the parent
// tree, the role map, the root and the catalogue's entry, and the pages' and annotations'
// keys into the parent tree. The dictionaries are only read while collecting; the objects are
// deleted at the end, when nothing refers to them any more.
void RemoveStructTree(RIRE_Document* document) {
  RIRE_Dictionary* catalog = document->GetCatalog();
  if (!catalog) return;
  RIRE_Object* rootItem = catalog->GetItem("StructTreeRoot");
  RIRE_Dictionary* root = catalog->GetDict("StructTreeRoot");
  if (!root) return;
  std::set<uint32_t> numbers;
  std::set<RIRE_Dictionary*> seen;
  std::vector<RIRE_Object*> queue;
  auto enqueueKids = [&](RIRE_Dictionary* element) {
    RIRE_Object* kids = element->GetResolvedItem("K");
    if (!kids) return;
    if (RIRE_Array* array = kids->AsArray()) {
      for (int32_t i = 0; i < array->GetCount(); ++i) queue.push_back(array->GetItem(i));
    } else {
      queue.push_back(element->GetItem("K"));
    }
  };
  enqueueKids(root);
  for (size_t at = 0; at < queue.size() && at < 10000000; ++at) {
    RIRE_Dictionary* element = queue[at] ? queue[at]->GetDict() : nullptr;
    if (!IsStructElement(element) || !seen.insert(element).second) continue;
    if (uint32_t number = ReferencedNumber(queue[at])) numbers.insert(number);
    enqueueKids(element);
  }
  CollectNumberTree(root->GetItem("ParentTree"), numbers, 0);
  for (const char* key : {"RoleMap", "ClassMap"})
    if (uint32_t number = ReferencedNumber(root->GetItem(key))) numbers.insert(number);
  if (uint32_t number = ReferencedNumber(rootItem)) numbers.insert(number);

  // A damaged tree may name the catalog, the information dictionary, a page or an annotation
  // among its elements: those stay (the document holds the first two directly, and the others
  // keep the edits made here).
  // The numbers the trailer names count, not only the dictionaries' own: a catalog or an
  // information dictionary can be the dictionary of a stream, which carries the number.
  std::set<uint32_t> kept = {catalog->GetObjNum()};
  if (RIRE_Dictionary* info = document->GetInfo()) kept.insert(info->GetObjNum());
  if (IPDF_DocParser* source = document->GetParser()) {
    kept.insert(source->GetRootNumber());
    kept.insert(source->GetInfoNumber());
  }
  const int32_t pages = document->GetPageCount();
  for (int32_t i = 0; i < pages; ++i) {
    RIRE_Dictionary* page = document->GetPage(i);
    if (!page) continue;
    kept.insert(page->GetObjNum());
    page->RemoveAt("StructParents");
    if (RIRE_Array* annots = page->GetArray("Annots")) {
      for (int32_t j = 0; j < annots->GetCount(); ++j) {
        kept.insert(ReferencedNumber(annots->GetItem(j)));
        if (RIRE_Dictionary* annot =
                annots->GetResolvedItem(j) ? annots->GetResolvedItem(j)->GetDict() : nullptr)
          annot->RemoveAt("StructParent");
      }
    }
  }
  catalog->RemoveAt("StructTreeRoot");
  for (uint32_t number : numbers)
    if (!kept.count(number)) document->DeleteNumberedObject(number);
}

// The printer plug-in's step on the created PDF; skipped without a message when the library or
// one of its exports is missing.
void RunPrinterPluginStep(ConvertSettings* settings, CBL_DataExchange* store, int32_t mode) {
  HMODULE plugin = LoadPrinterPlugin();
  if (!plugin) return;
  auto create = reinterpret_cast<CreatePluginMgrFn>(GetProcAddress(plugin, "CreatePluginMgr"));
  auto destroy = reinterpret_cast<DestoryPluginMgrFn>(GetProcAddress(plugin, "DestoryPluginMgr"));
  if (!create || !destroy) {
    FreeLibrary(plugin);
    return;
  }
  IPrinterPluginManager* manager = create(0);
  if (manager) {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&RunPrinterPluginStep), &self);
    CQV_WideString exchangePath(settings->szPluginExchangePath);
    manager->Initialize(self, store, &exchangePath, 1);
    manager->Prepare();
    int32_t result = 0;
    manager->ProcessFile(settings->szOutputPath, &mode, &result);
    if (result & 1) {
      std::u16string path = settings->szOutputPath;
      path.resize(path.size() >= 4 ? path.size() - 4 : 0);
      path += u".ppdf";
      if (path.size() < 260)
        std::char_traits<WCHAR>::copy(settings->szOutputPath, path.c_str(), path.size() + 1);
    }
  }
  destroy(manager);
  FreeLibrary(plugin);
}

}  // namespace

bool InitPdfEngine() {
  return GuardedStep(u"InitPdfEngine", [] {
    if (g_bEngineStarted) return true;
    // The engine's reported allocation failures are counted for the step that met them.
    CQV_MemoryManager* manager = CoreMemGetManager();
    if (!manager->outOfMemoryHandler) manager->outOfMemoryHandler = CountEngineOutOfMemory;
    // An engine that another part of the module started stays that part's to stop.
    if (RIRE_ModuleManager::Get()) return true;
    g_bEngineStarted = StartPdfEngine() && StartFontServices();
    // Post-processing reads whole files front to back: a read buffer of 512 bytes would cost
    // three system calls for every few objects of a large export.
    if (RIRE_ModuleManager* started = RIRE_ModuleManager::Get())
      started->SetFileBufferSize(kPostProcessReadBuffer);
    return g_bEngineStarted;
  });
}

void ReleasePdfEngine() {
  GuardedStep(u"ReleasePdfEngine", [] {
    if (!g_bEngineStarted) return true;
    StopFontServices();
    StopPdfEngine();
    g_bEngineStarted = false;
    return true;
  });
}

namespace {

bool ReadIdentityBackUnguarded(const WCHAR* path, WCHAR* identityBuffer) {
  if (!path || !identityBuffer || !InitPdfEngine()) return false;
  RIRE_Parser parser;
  if (parser.StartParse(path) != kParseSuccess || !parser.GetDocument()) return false;
  // The identity record itself, not the cloud glue's reader: post-processing sits below the glue.
  CQV_ByteString docId;
  CQV_ByteString versionId;
  RIRE_OstrelInfo identity(parser.GetDocument());
  if (identity.HasIdentity()) {
    identity.GetID(kOstrelDocID, docId);
    identity.GetID(kOstrelVersionID, versionId);
  }
  CopyIdentityHalf(docId, identityBuffer);
  CopyIdentityHalf(versionId, identityBuffer + kIdentityHalfUnits);
  parser.CloseParser();
  return true;
}

bool LinearizePdfUnguarded(const WCHAR* path) {
  if (!path || !InitPdfEngine()) return false;
  RIRE_Parser parser;
  if (parser.StartParse(path) != kParseSuccess || !parser.GetDocument()) return false;
  std::u16string temporary;
  bool written = false;
  {
    RIRE_StandardLinearization linearization(parser.GetDocument());
    if (!linearization.Prepare(1)) return false;
    temporary = ReserveTemporaryBeside(path);
    if (temporary.empty()) return t_bResultNotWritten = true, false;
    if (IQV_FileWrite* stream = CreateFileWrite(temporary.c_str())) {
      written = linearization.Create(stream, 0) == 1;
      written = stream->Flush() && written;
      stream->Release();
    }
  }
  parser.CloseParser();
  return Finish(temporary, path, written);
}

bool RemoveTagsUnguarded(const WCHAR* source, const WCHAR* destination) {
  if (!source || !destination || !InitPdfEngine()) return false;
  RIRE_Parser parser;
  if (parser.StartParse(source) != kParseSuccess || !parser.GetDocument()) return false;
  RIRE_Document* document = parser.GetDocument();
  RemoveStructTree(document);
  // A document whose content could not all be read is not written half stripped.
  if (RemoveContentMarks(document) == kContentMarksFailed) {
    LogStepFailure(u"RemoveTags",
                   u"the page content is too large or memory ran out; the file keeps its tags");
    return false;
  }
  if (RIRE_Dictionary* catalog = document->GetCatalog()) {
    RIRE_Dictionary* markInfo = catalog->GetDict("MarkInfo");
    if (markInfo && markInfo->HasKey("Marked")) markInfo->SetBoolean("Marked", 0);
  }
  return WriteDocumentReplacing(parser, destination);
}

// The redaction colour of the marks the workbook draws.
constexpr uint32_t kRedactionGrey = 0x999999;

bool RedactPDFByColorUnguarded(const WCHAR* source, const WCHAR* destination, uint32_t color,
                               const MarkedAreaMap* markedAreas, int32_t redactionOption) {
  OutputDebugStringW(u"RedactPDFByColor - begin");
  if (!source || !destination || !InitPdfEngine()) return false;
  RIRE_Parser parser;
  if (parser.StartParse(source) != kParseSuccess || !parser.GetDocument()) {
    LogStepFailure(u"RedactPDFByColor", u"the converted file cannot be read");
    return false;
  }
  CRedactionShapeNames names;
  if (markedAreas) {
    for (const auto& [page, shapes] : *markedAreas)
      for (const CQV_ByteString& shape : shapes)
        if (!names.AddName(page, shape)) throw std::bad_alloc();
  }
  IRedaction* redaction = CreateRedaction();
  if (!redaction) throw std::bad_alloc();
  redaction->SetMarkColor(color);
  redaction->SetShapeNames(names);
  const int32_t answer =
      redaction->Apply(parser.GetDocument(), nullptr, nullptr, redactionOption != 0 ? 1 : 0, 1);
  const int32_t reason = redaction->GetReport().m_Reason;
  redaction->Release();
  if (!answer) {
    // A partly redacted document keeps what the failed areas held: it is never written.
    const std::u16string what =
        u"the redaction failed (reason " + KtwUtf8ToUtf16(std::to_string(reason)) + u"); nothing is written";
    LogStepFailure(u"RedactPDFByColor", what.c_str());
    OutputDebugStringW(u"RedactPDFByColor - end");
    return false;
  }
  // A complete rewrite: an incremental update would keep the unredacted revision in the file.
  const bool written = WriteDocumentReplacing(parser, destination);
  OutputDebugStringW(u"RedactPDFByColor - end");
  return written;
}

// False when redaction was asked for and did not succeed; the file at the output path is then
// unredacted and must not be delivered.
bool RedactUnlessSuppressed(ConvertSettings* settings, bool redact, const MarkedAreaMap* markedAreas,
                            int32_t redactionOption) {
  if (!redact || (settings->dwFlags & kSettingsTransient)) return true;
  if (RedactPDFByColor(settings->szOutputPath, settings->szOutputPath, kRedactionGrey, markedAreas,
                       redactionOption))
    return true;
  t_bResultNotWritten = true;
  return false;
}

void StripTagsUnlessKept(ConvertSettings* settings) {
  if (!(settings->dwFlags & kSettingsKeepTags)) RemoveTags(settings->szOutputPath, settings->szOutputPath);
}

void RunPluginStepUnlessSkipped(ConvertSettings* settings) {
  if (settings->dwFlags & (kSettingsPdfA | kSettingsSkipPlugin)) return;
  CBL_DataExchange store;
  std::u16string profile = CBL_DataExchange::GetProfileFolder().c_str();
  profile += u"\\VarnePrinterProfile.xml";
  store.Load(profile.c_str());
  int32_t mode = (settings->dwFlags & kSettingsPluginMode4)   ? 4
                 : (settings->dwFlags & kSettingsPluginMode3) ? 3
                                                              : 7;
  RunPrinterPluginStep(settings, &store, mode);
}

}  // namespace

bool ReadIdentityBack(const WCHAR* path, WCHAR* identityBuffer) {
  return GuardedStep(u"ReadIdentityBack", [&] { return ReadIdentityBackUnguarded(path, identityBuffer); });
}

bool LinearizePdf(const WCHAR* path) {
  return GuardedStep(u"LinearizePdf", [&] { return LinearizePdfUnguarded(path); });
}

bool RemoveTags(const WCHAR* source, const WCHAR* destination) {
  return GuardedStep(u"RemoveTags", [&] { return RemoveTagsUnguarded(source, destination); });
}

bool RedactPDFByColor(const WCHAR* source, const WCHAR* destination, uint32_t color,
                      const MarkedAreaMap* markedAreas, int32_t redactionOption) {
  return GuardedStep(u"RedactPDFByColor", [&] {
    return RedactPDFByColorUnguarded(source, destination, color, markedAreas, redactionOption);
  });
}

void ApplyRedactionAndTags(ConvertSettings* settings, bool redact, const MarkedAreaMap* markedAreas,
                           int32_t redactionOption) {
  if (!settings) return;
  if (!RedactUnlessSuppressed(settings, redact, markedAreas, redactionOption)) return;
  StripTagsUnlessKept(settings);
  GuardedStep(u"PluginStep", [&] {
    RunPluginStepUnlessSkipped(settings);
    return true;
  });
}

// Linearization comes after the tags are stripped, since writing the document again would undo
// it, and before the plug-in step, which may replace the file by a protected one.
bool PostProcessPdf(ConvertSettings* settings, bool redact, bool postProcess,
                    const MarkedAreaMap* markedAreas, int32_t redactionOption, int32_t, ConvertEntryList*,
                    WCHAR* identityBuffer) {
  if (!settings) return true;
  t_bResultNotWritten = false;
  if (identityBuffer) ReadIdentityBack(settings->szOutputPath, identityBuffer);
  // A file whose redaction failed is never delivered: nothing after it runs on it.
  if (postProcess && !RedactUnlessSuppressed(settings, redact, markedAreas, redactionOption)) return false;
  if (postProcess) StripTagsUnlessKept(settings);
  if (settings->dwFlags & kSettingsLinearize) LinearizePdf(settings->szOutputPath);
  // The plug-in would protect a file that is not what the settings asked for.
  if (t_bResultNotWritten) return false;
  if (postProcess) {
    GuardedStep(u"PluginStep", [&] {
      RunPluginStepUnlessSkipped(settings);
      return true;
    });
  }
  return !t_bResultNotWritten;
}
