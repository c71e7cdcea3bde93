#include "services/convert/content_marks.h"

#include <functional>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/pdf/document/document_editing.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_reader.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_interpreter.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"

namespace {

// Page-tree levels looked through for an inherited Resources, as the page layer does.
constexpr int32_t kMaxInheritLevels = 1000;

bool IsStrippedTag(const CQV_ByteString& tag) {
  return tag.Equal("Artifact") || tag.Equal("P");
}

enum class ContentRead { kRead, kNone, kTooLarge };

// Decoded content of the pages and forms so far, held against kMaxDocumentContentSize, and the
// buffer each piece is decoded into.
struct ContentBudget {
  static constexpr uint32_t kPiece = 1u << 16;
  uint64_t used = 0;
  std::unique_ptr<uint8_t[]> piece{new uint8_t[kPiece]};
};

// Counts the stream's decoded bytes into size, a piece at a time; past either bound the count
// stops. A stream that cannot be read (or decrypted) whole gives kNone: regenerated from the part
// that can, the content would lose the rest.
ContentRead CountDecoded(const RIRE_Stream* stream, uint64_t& size, ContentBudget& budget) {
  FilteredStreamReader* reader = CreateStreamReader(stream, 0);
  if (!reader) throw std::bad_alloc();
  ContentRead result = ContentRead::kRead;
  for (;;) {
    const uint32_t got = ReadFilteredBlock(reader, budget.piece.get(), ContentBudget::kPiece);
    if (!got) break;
    if (size + got > kMaxPageContentSize || budget.used + got > kMaxDocumentContentSize) {
      result = ContentRead::kTooLarge;
      break;
    }
    budget.used += got;
    size += got;
  }
  if (result == ContentRead::kRead && (reader->m_bReadFailed || ChainHasError(reader->m_pChain)))
    result = ContentRead::kNone;
  ReleaseFilteredStreamReader(reader);
  return result;
}

// The decoded size of a page's Contents (a stream, or an array of streams) held against the
// bounds before the page is parsed.
ContentRead CountPageContent(const RIRE_Object* contents, ContentBudget& budget) {
  if (!contents) return ContentRead::kNone;
  uint64_t size = 0;
  if (contents->GetType() == kPDFObjStream)
    return CountDecoded(static_cast<const RIRE_Stream*>(contents), size, budget);
  const RIRE_Array* array = contents->AsArray();
  if (!array) return ContentRead::kNone;
  bool any = false;
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    const RIRE_Object* item = array->GetResolvedItem(i);
    if (!item || item->GetType() != kPDFObjStream) continue;
    any = true;
    const ContentRead read = CountDecoded(static_cast<const RIRE_Stream*>(item), size, budget);
    if (read != ContentRead::kRead) return read;
  }
  return any ? ContentRead::kRead : ContentRead::kNone;
}

RIRE_Object* InheritedResources(RIRE_Dictionary* page) {
  RIRE_Dictionary* dict = page;
  for (int32_t level = 0; dict && level < kMaxInheritLevels; ++level) {
    if (RIRE_Object* value = dict->GetResolvedItem("Resources")) return value;
    RIRE_Dictionary* parent = dict->GetDict("Parent");
    if (!parent || parent == page || parent == dict) return nullptr;
    dict = parent;
  }
  return nullptr;
}

void MarkForCompression(RIRE_Object* object) {
  if (object && object->GetType() == kPDFObjStream) static_cast<RIRE_Stream*>(object)->m_bCompressOnWrite = 1;
}

class MarkRemover {
 public:
  explicit MarkRemover(RIRE_Document* document) : m_pDocument(document), m_Sharing(document) {}

  int32_t Run() {
    int32_t changed = 0;
    const int32_t count = m_pDocument->GetPageCount();
    for (int32_t index = 0; index < count; ++index) {
      RIRE_Dictionary* page = m_pDocument->GetPage(index);
      if (!page) continue;
      const ContentRead read = RunPage(page, changed);
      if (read == ContentRead::kTooLarge) return kContentMarksFailed;
    }
    return changed;
  }

 private:
  // What became of a content with given resources: pages showing the same content with the same
  // resources would be written anew into the same bytes, so they share what the first made.
  struct Outcome {
    uint32_t stream = 0;     // the content written anew; 0: the page was left as it was
    uint32_t resources = 0;  // Resources the generator made for a page that had none, or 0
  };
  struct KeyHash {
    size_t operator()(const std::pair<const RIRE_Object*, const RIRE_Object*>& key) const {
      return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
  };

  ContentRead RunPage(RIRE_Dictionary* dict, int32_t& changed) {
    RIRE_Object* contents = dict->GetResolvedItem("Contents");
    RIRE_Object* resources = InheritedResources(dict);
    const std::pair<const RIRE_Object*, const RIRE_Object*> key(contents, resources);
    if (auto seen = m_Outcomes.find(key); seen != m_Outcomes.end()) {
      if (seen->second.stream) {
        dict->SetReference("Contents", m_pDocument, seen->second.stream);
        if (seen->second.resources) dict->SetReference("Resources", m_pDocument, seen->second.resources);
        ++changed;
      }
      return ContentRead::kRead;
    }
    // Writing may replace a direct Contents: only its number is used afterwards.
    const uint32_t contentsNumber = contents ? contents->GetObjNum() : 0;
    const ContentRead read = CountPageContent(contents, m_Budget);
    if (read != ContentRead::kRead) return read;
    RIRE_Page page;
    page.Load(m_pDocument, dict, 0);
    page.ParseContent(nullptr, 0);
    if (RunForms(&page, 0) == ContentRead::kTooLarge) return ContentRead::kTooLarge;
    Outcome outcome;
    if (page.GetParseState() == kParseStateParsed && StripMarks(&page) && Regenerate(&page)) {
      RIRE_Object* written = dict->GetResolvedItem("Contents");
      MarkForCompression(written);
      ++changed;
      if (written) outcome.stream = written->GetObjNum();
      if (!resources && page.m_pResources) outcome.resources = page.m_pResources->GetObjNum();
    }
    // Only a numbered content can be shown by other pages too.
    if (contentsNumber) m_Outcomes.emplace(key, outcome);
    return ContentRead::kRead;
  }

  // The forms the holder draws, each once for the whole document, at any depth.
  ContentRead RunForms(RIRE_ContentOwner* holder, int32_t level) {
    if (level >= kMaxContentLevel) return ContentRead::kRead;
    for (CQV_ListPosition pos = holder->GetFirstObjectPosition(); pos;) {
      RIRE_PageObject* object = holder->GetNextObject(pos);
      if (!object || object->m_Type != kPageObjectForm) continue;
      RIRE_FormContent* form = static_cast<RIRE_FormObject*>(object)->m_pForm;
      if (!form || !form->m_pFormStream || !m_Forms.insert(form->m_pFormStream).second) continue;
      uint64_t size = 0;
      const ContentRead read = CountDecoded(form->m_pFormStream, size, m_Budget);
      if (read == ContentRead::kTooLarge) return read;
      if (read != ContentRead::kRead) continue;
      // Parsed again without the state of the content that drew it: the form is written for
      // every user, and what it inherits must stay inherited instead of being written into it.
      form->StartParse(nullptr, nullptr, nullptr, nullptr, level + 1, 1);
      form->ContinueParse(nullptr);
      if (RunForms(form, level + 1) == ContentRead::kTooLarge) return ContentRead::kTooLarge;
      if (form->GetParseState() == kParseStateParsed && StripMarks(form) && Regenerate(form))
        MarkForCompression(form->m_pFormStream);
    }
    return ContentRead::kRead;
  }

  // Takes the listed marks off every object; whether any object had one. Objects that shared a
  // mark stack share the stripped one, so the generator, which tells stacks apart by identity,
  // writes no marks between them.
  bool StripMarks(RIRE_ContentOwner* holder) {
    struct Stripped {
      RIRE_MarkStack original;  // held, so that no other stack takes its address meanwhile
      RIRE_MarkStack stripped;
    };
    std::unordered_map<const void*, Stripped> done;
    bool changed = false;
    for (CQV_ListPosition pos = holder->GetFirstObjectPosition(); pos;) {
      RIRE_PageObject* object = holder->GetNextObject(pos);
      if (!object || !object->m_ContentMark.CountItems()) continue;
      auto [slot, fresh] = done.try_emplace(object->m_ContentMark.Get());
      if (fresh) {
        slot->second.original = object->m_ContentMark;
        slot->second.stripped = object->m_ContentMark;
        RIRE_MarkStack& marks = slot->second.stripped;
        for (int32_t i = marks.CountItems() - 1; i >= 0; --i) {
          const RIRE_MarkEntry* item = marks.GetItem(i);
          if (!item || !IsStrippedTag(item->m_Tag)) continue;
          const int32_t before = marks.CountItems();
          marks.RemoveMarkAt(i);
          if (marks.CountItems() == before) throw std::bad_alloc();
        }
      }
      if (slot->second.stripped == object->m_ContentMark) continue;
      object->m_ContentMark = slot->second.stripped;
      changed = true;
    }
    return changed;
  }

  // The holder's content written anew from its objects. A failure leaves the stream as it was
  // (the generator stores nothing then); only running out of memory ends the whole step.
  template <class Holder>
  static bool Regenerate(Holder* holder) {
    RIRE_ContentStreamWriter writer(holder);
    return writer.Start(nullptr) && writer.Continue(nullptr) == kGenerateDone;
  }

  RIRE_Document* m_pDocument;
  // This step alone changes pages' Contents meanwhile: the sharing table is checked once.
  RIRE_ContentSharingScope m_Sharing;
  ContentBudget m_Budget;
  std::unordered_map<std::pair<const RIRE_Object*, const RIRE_Object*>, Outcome, KeyHash> m_Outcomes;
  std::unordered_set<const RIRE_Stream*> m_Forms;
};

}  // namespace

int32_t RemoveContentMarks(RIRE_Document* document) try {
  if (!document) return 0;
  MarkRemover remover(document);
  return remover.Run();
} catch (const std::bad_alloc&) {
  return kContentMarksFailed;
}
