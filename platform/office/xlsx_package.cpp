/*
 * Loads an .xlsx archive into memory as a list of named parts, derives sheets, properties, custom
 * XML items and shapes from them, and writes the package back. Loading bounds and inflates the
 * archive, then follows relationships from xl/workbook.xml to the sheets and their drawings.
 * Saving copies the part list, reconciles the sheet list, then the drawings, then the custom XML,
 * and zips the result into a temporary file that is renamed over the target. Parts the object
 * model does not change pass through byte for byte. Saving depends on its order, because later
 * steps parse what earlier ones wrote.
 */
#include "platform/office/xlsx_package.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "platform/com/guid.h"
#include "platform/office/excel_messages.h"
#include "platform/office/office_com_util.h"
#include "platform/office/office_xml.h"
#include "platform/office/xlsx_drawing.h"
#include "platform/win32/utf16.h"

namespace {

// Bounds for files from outside: a workbook beyond them is refused, not read.
constexpr zip_int64_t kMaxEntries = 20000;
// Limits the sum of the inflated sizes, not the size of the archive on disk. 512 << 20 is
// 536,870,912 bytes; the error text shifts it back by 20 and so shows 512 MB.
constexpr zip_uint64_t kMaxTotalBytes = 512ull << 20;

// Type of the link from the workbook to a custom XML item. It is compared as a whole string, both
// to find the items on load and to drop their old links on save.
constexpr const char* kRelCustomXml =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
// Type of the link from a custom XML item to the properties part that holds its id, one step
// further than kRelCustomXml.
constexpr const char* kRelCustomXmlProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps";
// Content type of an itemProps part. Such a part gets its own Override on save, since the Default
// for the xml extension names a different type.
constexpr const char* kCustomXmlPropsType =
    "application/vnd.openxmlformats-officedocument.customXmlProperties+xml";
// Links a worksheet to its drawing part. It is written when a sheet gets its first drawing, and
// looked for when a sheet is deleted so that its drawing goes too.
constexpr const char* kRelDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
constexpr const char* kDrawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
// The namespace that the prefix of an r:id attribute must be bound to. Code that adds an r:id
// declares it on the same element where the surrounding XML may not.
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Put in front of each XML part built here. It is a plain char pointer, so one side of the + must
// be a std::string; that is why it is wrapped in std::string(...) before a literal.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Joins a name from BuiltinPropertyNames to the element holding its text. ReadProperties matches
// `property` by exact comparison, so a spelling that differs from that list, even in case, would
// leave the value unread without an error.
struct CoreName {
  const char* property;
  const char* element;  // local name in docProps/core.xml or docProps/app.xml
  bool inApp;
};
// Text-valued built-in properties and where the package keeps them.
constexpr CoreName kTextProperties[] = {
    {"Title", "title", false},
    {"Subject", "subject", false},
    {"Author", "creator", false},
    {"Keywords", "keywords", false},
    {"Comments", "description", false},
    {"Last author", "lastModifiedBy", false},
    {"Revision number", "revision", false},
    {"Category", "category", false},
    {"Content status", "contentStatus", false},
    {"Language", "language", false},
    {"Document version", "version", false},
    {"Template", "Template", true},
    {"Application name", "Application", true},
    {"Manager", "Manager", true},
    {"Company", "Company", true},
    {"Hyperlink base", "HyperlinkBase", true},
};

// Part names are compared exactly, case included, and the first match wins. The pointer leads into
// p.entries and holds only until that vector or the entry changes.
const std::string* FindEntry(const CXlsxPackage& p, const std::string& name) {
  for (const auto& e : p.entries)
    if (e.first == name) return &e.second;
  return nullptr;
}

// Resolves a relationship target against the folder of the part that holds the relationships.
std::string ResolveTarget(const std::string& baseFolder, const std::string& target) {
  // A target with a leading slash counts from the package root, so the base folder is ignored:
  // "/xl/drawings/drawing1.xml" just loses its slash.
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::vector<std::string> parts;
  std::string path = baseFolder + target;
  size_t start = 0;
  // `start` may equal the size when the path ends in a slash. The substr is then empty, the
  // segment is skipped and the loop ends at the break below.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (segment == "..") {
      // A ".." with nothing left to remove is ignored, so a target cannot climb above the package
      // root.
      if (!parts.empty()) parts.pop_back();
    } else if (!segment.empty() && segment != ".") {
      parts.push_back(segment);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Null stands both for a part that is absent and for one that did not parse. A caller that must
// tell the two apart looks up the bytes itself, as LoadXlsxPackage does for the workbook.
std::unique_ptr<COfficeXmlElement> ParseEntry(const CXlsxPackage& p, const std::string& name) {
  const std::string* bytes = FindEntry(p, name);
  return bytes ? ParseOfficeXml(*bytes) : nullptr;
}

// The relationships part of a part: "xl/worksheets/sheet1.xml" -> "xl/worksheets/_rels/sheet1.xml.rels".
std::string RelsNameOf(const std::string& part) {
  // A part in the root has no slash and an empty folder: "workbook.xml" gives
  // "_rels/workbook.xml.rels".
  size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// Keeps the trailing slash, which ResolveTarget needs to join a target on:
// "xl/worksheets/sheet1.xml" gives "xl/worksheets/". A part in the root gives an empty string.
std::string FolderOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// The relationship id an element names in its r:id (whatever the prefix; a namespace
// declaration is no id).
std::string RelIdOf(const std::vector<std::pair<std::string, std::string>>& attributes) {
  for (const auto& a : attributes) {
    size_t colon = a.first.find(':');
    if (colon != std::string::npos && a.first.compare(colon + 1, std::string::npos, "id") == 0 &&
        a.first.compare(0, 6, "xmlns:") != 0)
      return a.second;
  }
  return {};
}

// Follows the sheet's drawing id through the sheet's own relationships part to the drawing and
// reads its shapes. sheet.part must be set beforehand, since both the relationships name and the
// base folder come from it.
void ReadSheetDrawing(const CXlsxPackage& p, const std::string& relId, CXlsxSheet& sheet) {
  if (relId.empty()) return;
  auto rels = ParseEntry(p, RelsNameOf(sheet.part));
  if (!rels) return;
  for (const auto& rel : rels->children) {
    const std::string* id = rel->Attribute("Id");
    const std::string* target = rel->Attribute("Target");
    if (!id || !target || *id != relId) continue;
    // Recorded even if the package holds no such part. On save WriteSheetDrawings then writes to
    // this name rather than adding a second drawing element and relationship to the sheet.
    sheet.drawingPart = ResolveTarget(FolderOf(sheet.part), *target);
    if (const std::string* xml = FindEntry(p, sheet.drawingPart)) ReadDrawingShapes(*xml, sheet.shapes);
    return;
  }
}

// Cuts off the namespace prefix, so "x:sheetData" and "sheetData" are treated alike. The result is
// a view into the argument and lives no longer than that text.
std::string_view LocalNameOf(std::string_view name) {
  size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

const std::string* AttributeOf(const std::vector<std::pair<std::string, std::string>>& attributes,
                               std::string_view name) {
  for (const auto& a : attributes)
    if (a.first == name) return &a.second;
  return nullptr;
}

// What the object model keeps of a sheet (whether it has values, its page breaks and order, the
// relationship of its drawing), gathered in one pass over the sheet's XML: a sheet can be
// hundreds of megabytes, and as a tree it would cost many times that.
class SheetLayoutReader : public IOfficeXmlHandler {
 public:
  explicit SheetLayoutReader(CXlsxSheet& sheet) : m_sheet(sheet) {}
  bool StartElement(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes,
                    int depth) override {
    std::string_view local = LocalNameOf(name);
    if (depth == 1) {
      m_section = local == "sheetData"   ? kData
                  : local == "rowBreaks" ? kRowBreaks
                  : local == "colBreaks" ? kColBreaks
                                         : kOther;
      // The first of each, as the tree reading took them.
      if (local == "drawing" && !m_sawDrawing) {
        // Set even when the element carries no usable id, so a later drawing element cannot take
        // the place of the first.
        m_sawDrawing = true;
        m_drawingRelId = RelIdOf(attributes);
      } else if (local == "pageSetup" && !m_sawPageSetup) {
        // A pageSetup without pageOrder leaves the sheet's value as it was. When the attribute is
        // there, "overThenDown" gives 2 and other text gives 1.
        m_sawPageSetup = true;
        if (const std::string* order = AttributeOf(attributes, "pageOrder"))
          m_sheet.pageOrder = *order == "overThenDown" ? 2 : 1;
      }
      // Counted when the section opens, so the count is already 1 while the children of the first
      // rowBreaks are read. Breaks inside a second rowBreaks see 2 and are left out by the test
      // below.
      ++m_lists[m_section];
    } else if (depth == 2 && (m_section == kRowBreaks || m_section == kColBreaks) &&
               m_lists[m_section] == 1) {
      // atol gives 0 for text that is no number, so breaks with a missing, unreadable, zero or
      // negative id are dropped. Breaks are kept in document order.
      if (const std::string* id = AttributeOf(attributes, "id"))
        if (long line = std::atol(id->c_str()); line > 0)
          (m_section == kRowBreaks ? m_sheet.rowBreaks : m_sheet.colBreaks).push_back(line);
    } else if (depth > 1 && m_section == kData && (local == "v" || local == "is")) {
      // A cell counts as filled through its value (v) or its inline string (is). A cell that has
      // just a style, or a formula with no stored result, does not set this.
      m_sheet.hasValues = true;
    }
    return true;
  }
  // Public because the loader takes it after the scan and hands it to ReadSheetDrawing. Empty when
  // the sheet has no drawing or the drawing has no id.
  std::string m_drawingRelId;

 private:
  // The values also index m_lists, so a new section needs that array to grow with it.
  enum Section { kOther, kData, kRowBreaks, kColBreaks };
  // The sheet being filled belongs to the caller and must outlive the reader.
  CXlsxSheet& m_sheet;
  Section m_section = kOther;
  bool m_sawDrawing = false;
  bool m_sawPageSetup = false;
  int m_lists[4] = {};  // how many of each section were opened so far
};

// Only checks that the XML is well-formed.
class NoReader : public IOfficeXmlHandler {
 public:
  bool StartElement(std::string_view, const std::vector<std::pair<std::string, std::string>>&, int) override {
    return true;
  }
};

// Decides which parts the loader checks for being well-formed; the rest, such as images, are kept
// as bytes unread.
bool IsXmlPartName(const std::string& name) {
  // Compares without regard to case by lowering the name alone, so `tail` must be given in lower
  // case. The length test comes first because the index subtracts unsigned sizes and would wrap
  // for a name shorter than the tail.
  auto endsWith = [&](std::string_view tail) {
    if (name.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(name[name.size() - tail.size() + i])) != tail[i])
        return false;
    return true;
  };
  // Legacy VML drawings are not XML (Office writes unclosed <br> tags into them).
  return endsWith(".xml") || endsWith(".rels");
}

// Rebuilds both property lists from the docProps parts. Every built-in name gets a record, in the
// order of BuiltinPropertyNames, whether or not the package has a value for it; `present` tells
// the two apart.
void ReadProperties(CXlsxPackage& p) {
  p.builtinProperties.clear();
  for (const std::string& name : BuiltinPropertyNames()) {
    CXlsxProperty prop;
    prop.name = name;
    p.builtinProperties.push_back(prop);
  }
  auto core = ParseEntry(p, "docProps/core.xml");
  auto app = ParseEntry(p, "docProps/app.xml");
  for (const CoreName& n : kTextProperties) {
    // Either part may be missing, and then its rows are skipped and their records stay not
    // present. Names that have no row in kTextProperties, such as "Creation date", are not filled
    // here either.
    const COfficeXmlElement* root = n.inApp ? app.get() : core.get();
    const COfficeXmlElement* e = root ? root->Child(n.element) : nullptr;
    if (!e) continue;
    for (auto& prop : p.builtinProperties) {
      if (prop.name == n.property) {
        prop.value = e->text;
        // An element that exists but is empty still makes the property present, with an empty
        // value.
        prop.present = true;
      }
    }
  }
  p.customProperties.clear();
  if (auto custom = ParseEntry(p, "docProps/custom.xml")) {
    for (const auto& child : custom->children) {
      if (child->LocalName() != "property") continue;
      const std::string* name = child->Attribute("name");
      if (!name || child->children.empty()) continue;
      // The value sits in a typed child of the property, for example a vt:i4 holding 5. The
      // child's text is the value and its local name chooses the type below.
      const COfficeXmlElement& v = *child->children.front();
      CXlsxProperty prop;
      prop.name = *name;
      prop.value = v.text;
      prop.present = true;
      std::string_view kind = v.LocalName();
      // The numbers are Office's MsoDocProperties: 1 number, 2 boolean, 3 date, 4 string, 5 float.
      // So "i4" and "ui2" give 1 by their first letter, "r8" gives 5, and "lpwstr" falls through
      // to 4. The length test keeps a one-letter name out of the integer case.
      prop.type = kind == "bool"                                                                ? 2
                  : kind == "filetime"                                                          ? 3
                  : (kind == "r8" || kind == "r4" || kind == "decimal")                         ? 5
                  : (kind.size() > 1 && (kind[0] == 'i' || kind[0] == 'u') && kind != "lpwstr") ? 1
                                                                                                : 4;
      p.customProperties.push_back(prop);
    }
  }
}

// Collects the names of the items first, from the workbook's relationships or failing that by
// pattern, then reads each item's XML and looks up its id. `workbookRels` may be null, which leads
// straight to the search by name.
void ReadCustomParts(CXlsxPackage& p, const COfficeXmlElement* workbookRels) {
  p.customParts.clear();
  std::vector<std::string> items;
  if (workbookRels) {
    for (const auto& rel : workbookRels->children) {
      const std::string* type = rel->Attribute("Type");
      const std::string* target = rel->Attribute("Target");
      // The base is "xl/" because the relationships belong to xl/workbook.xml; a target
      // "../customXml/item1.xml" becomes "customXml/item1.xml".
      if (type && target && *type == kRelCustomXml) items.push_back(ResolveTarget("xl/", *target));
    }
  }
  if (items.empty()) {
    // Packages written without the relationships still carry their items by name.
    std::map<int, std::string> byNumber;
    for (const auto& e : p.entries) {
      int n = 0;
      char tail = 0;
      // sscanf alone would accept too much, so the name is built again from the number and
      // compared. "customXml/item01.xml" reads as 1 but rebuilds to "item1.xml" and is refused, as
      // is anything with text after ".xml".
      if (std::sscanf(e.first.c_str(), "customXml/item%d.xm%c", &n, &tail) == 2 && tail == 'l' &&
          e.first == "customXml/item" + std::to_string(n) + ".xml")
        byNumber[n] = e.first;
    }
    // The map orders by number, so item2 comes before item10 whatever their order in the archive.
    for (const auto& [n, name] : byNumber) items.push_back(name);
  }
  for (const std::string& item : items) {
    const std::string* xml = FindEntry(p, item);
    // A relationship may name an item the package does not hold; it is skipped, and the remaining
    // items are still read.
    if (!xml) continue;
    CXlsxCustomPart part;
    part.xml = *xml;
    // For an item in the root, rfind gives npos, and npos + 1 wraps to 0: the folder is then empty
    // and the whole name is the file name.
    size_t slash = item.rfind('/');
    std::string folder = item.substr(0, slash + 1);
    std::string relsName = folder + "_rels/" + item.substr(slash + 1) + ".rels";
    if (auto rels = ParseEntry(p, relsName)) {
      for (const auto& rel : rels->children) {
        const std::string* type = rel->Attribute("Type");
        const std::string* target = rel->Attribute("Target");
        if (!type || !target || *type != kRelCustomXmlProps) continue;
        if (auto props = ParseEntry(p, ResolveTarget(folder, *target))) {
          // The attribute is matched by its last six characters, so "ds:itemID" is found whatever
          // prefix the part binds to the namespace.
          for (const auto& a : props->attributes)
            if (a.first.size() >= 6 && a.first.compare(a.first.size() - 6, 6, "itemID") == 0)
              part.id = a.second;
        }
      }
    }
    // Gives an item without a usable id a fresh one, so that each custom part has an id and saving
    // can write it into its itemProps part.
    if (part.id.empty()) part.id = NewPartId();
    p.customParts.push_back(std::move(part));
  }
}

std::unique_ptr<COfficeXmlElement> MakeElement(const std::string& name,
                                               std::vector<std::pair<std::string, std::string>> attributes) {
  auto e = std::make_unique<COfficeXmlElement>();
  e->name = name;
  e->attributes = std::move(attributes);
  return e;
}

// Replaces the bytes in place, keeping the entry's position, or appends a new entry. Appending can
// move the vector's storage, so pointers got from FindIn must not be used after a call that may
// add a part.
void SetEntry(std::vector<std::pair<std::string, std::string>>& entries, const std::string& name,
              std::string bytes) {
  for (auto& e : entries) {
    if (e.first == name) {
      e.second = std::move(bytes);
      return;
    }
  }
  entries.emplace_back(name, std::move(bytes));
}

// The counterpart of FindEntry for the working list of a save. The bytes can be changed through
// the pointer, which holds only until entries are added or removed.
std::string* FindIn(std::vector<std::pair<std::string, std::string>>& entries, const std::string& name) {
  for (auto& e : entries)
    if (e.first == name) return &e.second;
  return nullptr;
}

// The first "<prefix><n><suffix>", n counting from 1, that names no entry of the package.
std::string FreePartName(std::vector<std::pair<std::string, std::string>>& entries, const std::string& prefix,
                         const std::string& suffix) {
  for (int n = 1;; ++n) {
    std::string name = prefix + std::to_string(n) + suffix;
    if (!FindIn(entries, name)) return name;
  }
}

// The first "<prefix><n>", n counting from 1, that no relationship of the list has as its Id.
std::string FreeRelationshipId(const COfficeXmlElement& rels, const std::string& prefix) {
  for (int n = 1;; ++n) {
    std::string id = prefix + std::to_string(n);
    bool taken = false;
    for (const auto& rel : rels.children)
      if (const std::string* used = rel->Attribute("Id")) taken = taken || *used == id;
    if (!taken) return id;
  }
}

// Puts a <drawing r:id> into the sheet's XML where the worksheet schema wants it (before the
// elements that follow it), leaving the rest of the text as it was. False when the text has no
// place for it.
bool InsertDrawingElement(std::string& sheetXml, const std::string& relId) {
  std::unique_ptr<COfficeXmlElement> root = ParseOfficeXml(sheetXml);
  // A sheet that already has a drawing element is refused, as the schema allows just one.
  if (!root || root->LocalName() != "worksheet" || root->Child("drawing")) return false;
  // The new element must share the root's prefix to be in the same namespace: "x:worksheet" gives
  // "x:", plain "worksheet" gives an empty prefix. The r prefix is declared on the element itself,
  // so it need not be bound in the sheet.
  std::string prefix = root->name.substr(0, root->name.size() - root->LocalName().size());
  std::string element =
      "<" + prefix + "drawing xmlns:r=\"" + kRelNs + "\" r:id=\"" + EscapeOfficeXml(relId) + "\"/>";
  // Finds a tag by its full name. The character after the match must end the name, so a search for
  // "<legacyDrawing" does not stop at "<legacyDrawingHF". At the end of the text '\0' stands in
  // and matches nothing.
  auto startOf = [&](const std::string& tag) -> size_t {
    for (size_t at = sheetXml.find(tag); at != std::string::npos; at = sheetXml.find(tag, at + 1)) {
      char next = at + tag.size() < sheetXml.size() ? sheetXml[at + tag.size()] : '\0';
      if (next == ' ' || next == '/' || next == '>' || next == '\t' || next == '\r' || next == '\n')
        return at;
    }
    return std::string::npos;
  };
  // npos is the largest size_t, so std::min keeps the earliest tag found and ignores those that
  // are absent.
  size_t at = std::string::npos;
  for (const char* follower : {"legacyDrawing", "legacyDrawingHF", "drawingHF", "picture", "oleObjects",
                               "controls", "webPublishItems", "tableParts", "extLst"})
    at = std::min(at, startOf("<" + prefix + follower));
  // With none of the followers there, the drawing becomes the last child, just before the root's
  // end tag. A root written as an empty element has no end tag, and the insertion fails.
  if (at == std::string::npos) at = sheetXml.rfind("</" + prefix + "worksheet");
  if (at == std::string::npos) return false;
  sheetXml.insert(at, element);
  return true;
}

constexpr const char* kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
// Content type given to the part of a sheet added during a save.
constexpr const char* kWorksheetType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// Overwrites the first attribute of that name or appends one. Names are compared with their
// prefix, exactly as written.
void SetAttr(COfficeXmlElement& e, const std::string& name, const std::string& value) {
  for (auto& a : e.attributes) {
    if (a.first == name) {
      a.second = value;
      return;
    }
  }
  e.attributes.emplace_back(name, value);
}

// Tells whether something was removed, which the caller adds to its `changed` flag.
bool DropAttr(COfficeXmlElement& e, const std::string& name) {
  for (auto it = e.attributes.begin(); it != e.attributes.end(); ++it) {
    if (it->first == name) {
      e.attributes.erase(it);
      return true;
    }
  }
  return false;
}

// Removes the first entry of that name and returns at once, since the erase invalidates the
// iterator. A name that is not there is no error, so callers may pass parts that might not exist.
void EraseEntry(std::vector<std::pair<std::string, std::string>>& entries, const std::string& name) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first == name) {
      entries.erase(it);
      return;
    }
  }
}

// Brings the workbook's sheet list up to date: names and visibility, sheets added (a new part,
// relationship and content type each) and sheets deleted (their part, relationships and
// drawing go; sheet-local names follow the new positions), and the active tab. Parts whose
// sheets did not change are left as they were.
bool WriteSheetList(std::vector<std::pair<std::string, std::string>>& entries,
                    std::vector<CXlsxSheet>& sheets, int activeSheet, std::string& error) {
  // The list in `sheets` is the wanted state and the workbook XML the old one; the two are matched
  // by relationship id. New sheets get their `part` and `relId` filled in here, which
  // WriteSheetDrawings needs afterwards.
  const std::string* bytes = FindIn(entries, "xl/workbook.xml");
  std::unique_ptr<COfficeXmlElement> workbook = bytes ? ParseOfficeXml(*bytes) : nullptr;
  if (!workbook) return true;  // a package read without a workbook part cannot be edited
  COfficeXmlElement* list = nullptr;
  for (auto& c : workbook->children)
    if (c->LocalName() == "sheets") list = c.get();
  if (!list) return true;
  std::unique_ptr<COfficeXmlElement> rels;
  if (const std::string* r = FindIn(entries, "xl/_rels/workbook.xml.rels")) rels = ParseOfficeXml(*r);
  if (!rels)
    rels = MakeElement("Relationships",
                       {{"xmlns", "http://schemas.openxmlformats.org/package/2006/relationships"}});
  std::unique_ptr<COfficeXmlElement> types;
  if (const std::string* t = FindIn(entries, "[Content_Types].xml")) types = ParseOfficeXml(*t);

  // Two flags, because a rename, a new order or another active tab touches just the workbook part,
  // while adding or deleting a sheet also touches the relationships and content types.
  bool changed = false, relsChanged = false;
  std::vector<std::unique_ptr<COfficeXmlElement>> old;
  std::vector<std::unique_ptr<COfficeXmlElement>> others;
  // Taken over all the old sheets, including those about to be deleted, so a new sheet gets an id
  // above each of them: with ids 1 and 4 the next is 5.
  long highestId = 0;
  for (auto& c : list->children) {
    if (c->LocalName() == "sheet") {
      if (const std::string* id = c->Attribute("sheetId"))
        highestId = std::max(highestId, std::atol(id->c_str()));
      old.push_back(std::move(c));
    } else {
      // Children that are not sheets are set aside and put back after the sheets.
      others.push_back(std::move(c));
    }
  }
  // Maps each old position to the new one, with -1 for a deleted sheet. If B goes from A, B, C, it
  // holds 0, -1, 1, and the defined names below are renumbered by it.
  std::vector<int> newIndexOfOld(old.size(), -1);
  std::vector<std::unique_ptr<COfficeXmlElement>> fresh;
  const std::string* rootR = workbook->Attribute("xmlns:r");
  for (size_t i = 0; i < sheets.size(); ++i) {
    CXlsxSheet& sheet = sheets[i];
    std::unique_ptr<COfficeXmlElement> element;
    // An old element is moved out once matched, so it cannot serve two sheets, and what remains
    // non-null after the loop is deleted. A sheet with an empty relId is new and skips the search.
    for (size_t k = 0; k < old.size() && !sheet.relId.empty(); ++k) {
      if (old[k] && RelIdOf(old[k]->attributes) == sheet.relId) {
        element = std::move(old[k]);
        newIndexOfOld[k] = static_cast<int>(i);
        // A different position means sheets were moved, inserted or removed, so the list must be
        // written even if no name changed.
        if (k != i) changed = true;
        break;
      }
    }
    if (!element) {
      changed = relsChanged = true;
      // New sheets are made while the parts of deleted ones are still in `entries`. A new sheet
      // therefore cannot take the name of such a part and be erased along with it further down.
      std::string part = FreePartName(entries, "xl/worksheets/sheet", ".xml");
      std::string relId = FreeRelationshipId(*rels, "rIdKtwSheet");
      // Added at once, as are the relationship and the element's id, so that the next new sheet in
      // this loop gets other names. The part starts as an empty sheet, which InsertDrawingElement
      // can still give a drawing.
      entries.emplace_back(
          part, std::string(kDeclaration) +
                    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<sheetData/></worksheet>");
      // The target is relative to xl/, so the first three characters are cut:
      // "xl/worksheets/sheet2.xml" becomes "worksheets/sheet2.xml".
      rels->children.push_back(
          MakeElement("Relationship", {{"Id", relId}, {"Type", kRelWorksheet}, {"Target", part.substr(3)}}));
      if (types)
        types->children.push_back(
            MakeElement("Override", {{"PartName", "/" + part}, {"ContentType", kWorksheetType}}));
      element = MakeElement("sheet", {{"name", sheet.name}, {"sheetId", std::to_string(++highestId)}});
      // The r:id added next needs its prefix bound to the relationships namespace. If the
      // workbook's root does not do that, the element declares it for itself.
      if (!rootR || *rootR != kRelNs) element->attributes.emplace_back("xmlns:r", kRelNs);
      element->attributes.emplace_back("r:id", relId);
      sheet.part = part;
      sheet.relId = relId;
    }
    const std::string* name = element->Attribute("name");
    if (!name || *name != sheet.name) {
      SetAttr(*element, "name", sheet.name);
      changed = true;
    }
    // A visibility of 0 is hidden and 2 is very hidden; other values mean visible, for which the
    // attribute is left out.
    const char* state = sheet.visibility == 0 ? "hidden" : sheet.visibility == 2 ? "veryHidden" : nullptr;
    const std::string* current = element->Attribute("state");
    if (state && (!current || *current != state)) {
      SetAttr(*element, "state", state);
      changed = true;
    } else if (!state && current && *current != "visible") {
      // DropAttr stands first because || would skip the call once `changed` is true, and the sheet
      // would stay hidden in the file.
      changed = DropAttr(*element, "state") || changed;
    }
    fresh.push_back(std::move(element));
  }
  // Deleted sheets take their part, its relationships and its drawings along.
  for (size_t k = 0; k < old.size(); ++k) {
    if (!old[k]) continue;
    changed = relsChanged = true;
    std::string relId = RelIdOf(old[k]->attributes);
    std::string part;
    for (auto it = rels->children.begin(); it != rels->children.end(); ++it) {
      const std::string* id = (*it)->Attribute("Id");
      const std::string* target = (*it)->Attribute("Target");
      if (id && *id == relId) {
        // The part's name is known only through the relationship, so it is taken before the
        // relationship is erased.
        if (target) part = ResolveTarget("xl/", *target);
        rels->children.erase(it);
        break;
      }
    }
    // Without a resolvable target there is no part to remove; the sheet simply leaves the list.
    if (part.empty()) continue;
    // Names are gathered before anything is erased, since the drawings can be found only through
    // the sheet's relationships part, which goes too.
    std::vector<std::string> gone = {part};
    std::string sheetRels = RelsNameOf(part);
    if (const std::string* r = FindIn(entries, sheetRels)) {
      if (auto parsed = ParseOfficeXml(*r))
        for (const auto& rel : parsed->children) {
          const std::string* type = rel->Attribute("Type");
          const std::string* target = rel->Attribute("Target");
          if (type && target && *type == kRelDrawing) {
            std::string drawing = ResolveTarget(FolderOf(part), *target);
            gone.push_back(drawing);
            gone.push_back(RelsNameOf(drawing));
          }
        }
      gone.push_back(sheetRels);
    }
    for (const std::string& name : gone) {
      EraseEntry(entries, name);
      // Without content types the parts are still erased here. The missing types are reported at
      // the end, as a deletion sets relsChanged.
      if (!types) continue;
      for (auto it = types->children.begin(); it != types->children.end(); ++it) {
        const std::string* partName = (*it)->Attribute("PartName");
        // PartName begins with a slash and entry names do not, hence the "/" in front.
        if (partName && *partName == "/" + name) {
          types->children.erase(it);
          break;
        }
      }
    }
  }
  // The new order of the sheets in the workbook is the order of `sheets`.
  list->children = std::move(fresh);
  for (auto& other : others) list->children.push_back(std::move(other));

  for (auto& c : workbook->children) {
    if (c->LocalName() == "definedNames" && changed) {
      std::vector<std::unique_ptr<COfficeXmlElement>> kept;
      for (auto& name : c->children) {
        const std::string* local = name->Attribute("localSheetId");
        if (local) {
          // localSheetId is a position in the sheet list, not a sheetId, so it must follow every
          // move. With the map 0, -1, 1, a name local to 2 becomes local to 1, and one local to 1
          // is dropped. Names without the attribute belong to the whole workbook and are kept.
          long at = std::atol(local->c_str());
          if (at < 0 || at >= static_cast<long>(newIndexOfOld.size()) ||
              newIndexOfOld[static_cast<size_t>(at)] < 0)
            continue;  // its sheet is gone
          SetAttr(*name, "localSheetId", std::to_string(newIndexOfOld[static_cast<size_t>(at)]));
        }
        kept.push_back(std::move(name));
      }
      c->children = std::move(kept);
    }
    if (c->LocalName() == "bookViews") {
      for (auto& view : c->children) {
        std::string tab = std::to_string(std::max(0, activeSheet));
        const std::string* current = view->Attribute("activeTab");
        // A missing activeTab means the first tab, so nothing is written for sheet 0 and an
        // otherwise unchanged workbook keeps its bytes.
        if ((current && *current != tab) || (!current && activeSheet > 0)) {
          SetAttr(*view, "activeTab", tab);
          changed = true;
        }
        const std::string* first = view->Attribute("firstSheet");
        // firstSheet is the leftmost tab in view. After deletions it may point past the end of the
        // list, and then it goes back to 0.
        if (first && std::atol(first->c_str()) >= static_cast<long>(sheets.size())) {
          SetAttr(*view, "firstSheet", "0");
          changed = true;
        }
      }
    }
  }
  if (changed) SetEntry(entries, "xl/workbook.xml", kDeclaration + SerializeOfficeXml(*workbook));
  if (relsChanged) {
    SetEntry(entries, "xl/_rels/workbook.xml.rels", kDeclaration + SerializeOfficeXml(*rels));
    // An added or deleted sheet cannot be recorded without content types, so the save stops here.
    // Changes to `entries` up to this point stay in the caller's working copy.
    if (!types) {
      error = "the workbook has no readable [Content_Types].xml";
      return false;
    }
    SetEntry(entries, "[Content_Types].xml", kDeclaration + SerializeOfficeXml(*types));
  }
  return true;
}

// Writes the drawing parts of the worksheets that have shapes or had a drawing.
bool WriteSheetDrawings(const std::vector<CXlsxSheet>& sheets,
                        std::vector<std::pair<std::string, std::string>>& entries, COfficeXmlElement& types,
                        std::string& error) {
  // Runs after WriteSheetList, which has given new sheets their parts. `types` is changed in place
  // and not written here; the caller serialises it later.
  for (const CXlsxSheet& sheet : sheets) {
    if (sheet.kind != EXlsxSheetKind::kWorksheet || sheet.part.empty()) continue;
    // A sheet with neither shapes nor a drawing is left untouched. One whose last shape was
    // removed still has a drawingPart and goes on, so that the old shapes leave the file.
    if (sheet.shapes.empty() && sheet.drawingPart.empty()) continue;
    std::string drawing = sheet.drawingPart;
    // A first drawing needs a part, a relationship from the sheet and a drawing element naming
    // that relationship. The content type and the part itself are added below, for old and new
    // drawings alike.
    if (drawing.empty()) {
      std::string* sheetXml = FindIn(entries, sheet.part);
      if (!sheetXml) continue;
      drawing = FreePartName(entries, "xl/drawings/drawing", ".xml");
      std::string relsName = RelsNameOf(sheet.part);
      std::unique_ptr<COfficeXmlElement> rels;
      if (const std::string* bytes = FindIn(entries, relsName)) rels = ParseOfficeXml(*bytes);
      if (!rels)
        rels = MakeElement("Relationships",
                           {{"xmlns", "http://schemas.openxmlformats.org/package/2006/relationships"}});
      std::string relId = FreeRelationshipId(*rels, "rIdKtw");
      // Edited on a copy, so a failure leaves the entry as it was. `sheetXml` points into
      // `entries`, so the result must be stored before SetEntry below, which may add the
      // relationships part and move the storage.
      std::string edited = *sheetXml;
      if (!InsertDrawingElement(edited, relId)) {
        error = "the worksheet part \"" + sheet.part + "\" has no place for its drawing";
        return false;
      }
      *sheetXml = std::move(edited);
      // For a sheet in xl/worksheets/ the target is relative, such as "../drawings/drawing1.xml".
      // From another folder it is given from the package root, as "/xl/drawings/drawing1.xml";
      // ResolveTarget reads both to the same name.
      std::string target =
          FolderOf(sheet.part) == "xl/worksheets/" ? "../" + drawing.substr(3) : "/" + drawing;
      rels->children.push_back(
          MakeElement("Relationship", {{"Id", relId}, {"Type", kRelDrawing}, {"Target", target}}));
      SetEntry(entries, relsName, kDeclaration + SerializeOfficeXml(*rels));
    }
    // An Override for a drawing that was loaded usually exists already, and a second one for the
    // same part would make the content types invalid.
    bool typed = false;
    for (const auto& t : types.children)
      if (const std::string* part = t->Attribute("PartName")) typed = typed || *part == "/" + drawing;
    if (!typed)
      types.children.push_back(
          MakeElement("Override", {{"PartName", "/" + drawing}, {"ContentType", kDrawingType}}));
    // The old bytes are passed so that pictures, charts and other anchors without a shape survive.
    // The new text is complete before SetEntry replaces them; for a new drawing the pointer is
    // null.
    SetEntry(entries, drawing, WriteDrawingShapes(FindIn(entries, drawing), sheet.shapes));
  }
  return true;
}

}  // namespace

// The order here is the order of CXlsxPackage::builtinProperties, and the spelling is the key by
// which ReadProperties fills them. The list is built on the first call and lives until the program
// ends, so the reference may be kept.
const std::vector<std::string>& BuiltinPropertyNames() {
  static const std::vector<std::string> names = {"Title",
                                                 "Subject",
                                                 "Author",
                                                 "Keywords",
                                                 "Comments",
                                                 "Template",
                                                 "Last author",
                                                 "Revision number",
                                                 "Application name",
                                                 "Last print date",
                                                 "Creation date",
                                                 "Last save time",
                                                 "Total editing time",
                                                 "Number of pages",
                                                 "Number of words",
                                                 "Number of characters",
                                                 "Security",
                                                 "Category",
                                                 "Format",
                                                 "Manager",
                                                 "Company",
                                                 "Number of bytes",
                                                 "Number of lines",
                                                 "Number of paragraphs",
                                                 "Number of slides",
                                                 "Number of notes",
                                                 "Number of hidden Slides",
                                                 "Number of multimedia clips",
                                                 "Hyperlink base",
                                                 "Number of characters (with spaces)",
                                                 "Content type",
                                                 "Content status",
                                                 "Language",
                                                 "Document version"};
  return names;
}

// Gives a GUID in braces. That form takes 38 characters and a terminating null, which fits the
// buffer of 40.
std::string NewPartId() {
  GUID guid{};
  CoCreateGuid(&guid);
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return KtwUtf16ToUtf8(std::u16string_view(text));
}

// Builds everything in a local package and moves it to the caller at the very end, so a failed
// load sets `error` and leaves `package` as it was. `displayName`, if given, replaces the file
// name in messages, for instance when the path is a temporary copy.
bool LoadXlsxPackage(const std::string& path, CXlsxPackage& package, std::string& error,
                     const std::string& displayName) {
  const std::string shown = displayName.empty() ? path.substr(KtwLastPathSeparator(path) + 1) : displayName;
  CXlsxPackage p;
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) {
    error = code == ZIP_ER_NOENT ? ExcelMissingFileMessage(shown)
                                 : ExcelCannotOpenMessage(shown, code != ZIP_ER_NOZIP && code != ZIP_ER_OPEN);
    return false;
  }
  zip_int64_t count = zip_get_num_entries(zip, 0);
  // Checked before anything is inflated, as is the size of each part below.
  if (count < 0 || count > kMaxEntries) {
    zip_discard(zip);
    error = "'" + shown + "' has more than " + std::to_string(kMaxEntries) +
            " parts, the most this Excel stand-in opens";
    return false;
  }
  zip_uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Both the name and the size must be known: the size is used for the limit and for the buffer.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE)) {
      zip_discard(zip);
      error = ExcelCannotOpenMessage(shown, true);
      return false;
    }
    total += st.size;
    // The part's own size is tested as well as the sum, because adding a huge size could wrap the
    // unsigned total to a small number. The test comes before the buffer is allocated.
    if (st.size > kMaxTotalBytes || total > kMaxTotalBytes) {
      zip_discard(zip);
      error = "'" + shown + "' is too large: its parts inflate to more than " +
              std::to_string(kMaxTotalBytes >> 20) + " MB, the most this Excel stand-in reads";
      return false;
    }
    std::string bytes(static_cast<size_t>(st.size), '\0');
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    zip_int64_t got = file ? zip_fread(file, bytes.data(), st.size) : -1;
    if (file) zip_fclose(file);
    std::string name = st.name;  // the archive owns st.name
    // A short read means the data does not match the size the archive states, and the load fails
    // rather than keep a part cut off or padded with zeros.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
      zip_discard(zip);
      error = ExcelCannotOpenMessage(shown, true);
      return false;
    }
    p.entries.emplace_back(std::move(name), std::move(bytes));
  }
  zip_discard(zip);

  // A part that is not well-formed is named as Excel's repair log names it. Sheets are checked
  // by the pass that reads them, the other XML parts here.
  std::set<std::string> sheetParts;
  // Returns false so that callers can set the message and leave in one statement. The folder of
  // the part decides whether the message speaks of a sheet.
  auto damaged = [&](const std::string& part, const COfficeXmlPosition& where) {
    bool sheet = part.rfind("xl/worksheets/", 0) == 0 || part.rfind("xl/chartsheets/", 0) == 0 ||
                 part.rfind("xl/dialogsheets/", 0) == 0;
    error = ExcelRepairedPartMessage(shown, part, sheet, where);
    return false;
  };
  auto workbook = ParseEntry(p, "xl/workbook.xml");
  if (!workbook || workbook->LocalName() != "workbook") {
    // ParseEntry does not say why it gave null, so the bytes are scanned again for the position of
    // the error. A workbook part that is missing, or well-formed with another root, gets the
    // general message instead.
    COfficeXmlPosition where;
    NoReader check;
    const std::string* bytes = FindEntry(p, "xl/workbook.xml");
    if (bytes && !ScanOfficeXml(*bytes, check, nullptr, &where)) return damaged("xl/workbook.xml", where);
    error = ExcelCannotOpenMessage(shown, true);
    return false;
  }
  // May be missing or unreadable; the sheets are then listed by name but have no part.
  auto rels = ParseEntry(p, "xl/_rels/workbook.xml.rels");
  std::map<std::string, std::pair<std::string, std::string>> relById;  // id -> (type, target)
  if (rels) {
    for (const auto& rel : rels->children) {
      const std::string* id = rel->Attribute("Id");
      const std::string* type = rel->Attribute("Type");
      const std::string* target = rel->Attribute("Target");
      // If an Id occurs twice, the later relationship replaces the earlier one.
      if (id && type && target) relById[*id] = {*type, *target};
    }
  }
  if (const COfficeXmlElement* sheets = workbook->Child("sheets")) {
    for (const auto& s : sheets->children) {
      if (s->LocalName() != "sheet") continue;
      CXlsxSheet sheet;
      if (const std::string* name = s->Attribute("name")) sheet.name = *name;
      if (const std::string* state = s->Attribute("state"))
        sheet.visibility = *state == "hidden" ? 0 : *state == "veryHidden" ? 2 : -1;
      std::string relId = RelIdOf(s->attributes);
      const std::string* rid = relId.empty() ? nullptr : &relId;
      sheet.relId = relId;
      if (rid && relById.count(*rid)) {
        const auto& [type, target] = relById[*rid];
        // Only the end of the type is compared, so the kind does not depend on the namespace in
        // front of it. A type that ends in neither word leaves the sheet's kind at its default.
        if (type.size() >= 10 && type.compare(type.size() - 10, 10, "chartsheet") == 0)
          sheet.kind = EXlsxSheetKind::kChart;
        else if (type.size() >= 11 && type.compare(type.size() - 11, 11, "dialogsheet") == 0)
          sheet.kind = EXlsxSheetKind::kDialog;
        sheet.part = ResolveTarget("xl/", target);
        if (const std::string* xml = FindEntry(p, sheet.part)) {
          SheetLayoutReader layout(sheet);
          COfficeXmlPosition where;
          // One pass both checks the sheet and fills its layout. Its drawing is read afterwards,
          // because the id is known only once the scan is done.
          if (!ScanOfficeXml(*xml, layout, nullptr, &where)) return damaged(sheet.part, where);
          sheetParts.insert(sheet.part);
          if (sheet.kind == EXlsxSheetKind::kWorksheet) ReadSheetDrawing(p, layout.m_drawingRelId, sheet);
        }
      }
      // Added even without a relationship or part, so that positions here match the workbook's
      // list, which activeTab and localSheetId count by.
      p.sheets.push_back(std::move(sheet));
    }
  }
  if (const COfficeXmlElement* views = workbook->Child("bookViews")) {
    if (const COfficeXmlElement* view = views->Child("workbookView")) {
      if (const std::string* tab = view->Attribute("activeTab")) {
        int n = std::atoi(tab->c_str());
        // A tab outside the list is ignored and the default active sheet stays.
        if (n >= 0 && n < static_cast<int>(p.sheets.size())) p.activeSheet = n;
      }
    }
  }
  for (const auto& [name, bytes] : p.entries) {
    // Sheets already scanned above are skipped, which spares large ones a second pass.
    if (!IsXmlPartName(name) || sheetParts.count(name)) continue;
    NoReader check;
    COfficeXmlPosition where;
    if (!ScanOfficeXml(bytes, check, nullptr, &where)) return damaged(name, where);
  }
  ReadCustomParts(p, rels.get());
  ReadProperties(p);
  package = std::move(p);
  return true;
}

// Makes the smallest workbook with one empty sheet: the package relationships lead to the
// workbook, and its relationships lead to the sheet. The caller's package is replaced as a whole.
void NewXlsxPackage(CXlsxPackage& package) {
  CXlsxPackage p;
  p.entries.emplace_back(
      "[Content_Types].xml",
      std::string(kDeclaration) +
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "</Types>");
  p.entries.emplace_back(
      "_rels/.rels",
      std::string(kDeclaration) +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  p.entries.emplace_back(
      "xl/workbook.xml",
      std::string(kDeclaration) +
          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  p.entries.emplace_back(
      "xl/_rels/workbook.xml.rels",
      std::string(kDeclaration) +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  p.entries.emplace_back("xl/worksheets/sheet1.xml",
                         std::string(kDeclaration) +
                             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData/></worksheet>");
  // Must agree with the XML above. WriteSheetList matches by relId, so another value would make it
  // delete the sheet just written and add a new one in its place.
  CXlsxSheet sheet;
  sheet.name = "Sheet1";
  sheet.part = "xl/worksheets/sheet1.xml";
  sheet.relId = "rId1";
  p.sheets.push_back(sheet);
  // There are no docProps parts, so this lists the built-in names with no values.
  ReadProperties(p);
  package = std::move(p);
}

// Works on copies, so `package` stays as it was and can be saved again from the same state,
// whether or not the save succeeds.
bool SaveXlsxPackage(const std::string& path, const CXlsxPackage& package, std::string& error) {
  // Custom XML parts are left out and written anew from package.customParts. That frees their
  // names for the numbering from 1 below.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& e : package.entries)
    if (e.first.rfind("customXml/", 0) != 0) entries.push_back(e);

  // A copy because WriteSheetList fills in the part and relId of new sheets, which
  // WriteSheetDrawings then reads.
  std::vector<CXlsxSheet> sheets = package.sheets;
  if (!WriteSheetList(entries, sheets, package.activeSheet, error)) return false;

  // The workbook's relationships: drop the old custom XML items, add the current ones.
  std::unique_ptr<COfficeXmlElement> rels;
  // Parsed only now, since WriteSheetList may just have rewritten this entry and the content
  // types. A tree read earlier would undo its changes when written back.
  if (const std::string* bytes = FindIn(entries, "xl/_rels/workbook.xml.rels")) rels = ParseOfficeXml(*bytes);
  if (!rels) {
    rels = MakeElement("Relationships",
                       {{"xmlns", "http://schemas.openxmlformats.org/package/2006/relationships"}});
  }
  std::vector<std::unique_ptr<COfficeXmlElement>> kept;
  for (auto& rel : rels->children) {
    const std::string* type = rel->Attribute("Type");
    if (type && *type == kRelCustomXml) continue;
    kept.push_back(std::move(rel));
  }
  rels->children = std::move(kept);

  // Content types: drop the old item overrides, make sure items have a type.
  std::unique_ptr<COfficeXmlElement> types;
  if (const std::string* bytes = FindIn(entries, "[Content_Types].xml")) types = ParseOfficeXml(*bytes);
  if (!types) {
    error = "the workbook has no readable [Content_Types].xml";
    return false;
  }
  std::vector<std::unique_ptr<COfficeXmlElement>> keptTypes;
  bool xmlDefault = false;
  for (auto& t : types->children) {
    const std::string* part = t->Attribute("PartName");
    if (part && part->rfind("/customXml/", 0) == 0) continue;
    const std::string* ext = t->Attribute("Extension");
    // A Default for the xml extension already gives the items a content type. Without one, each
    // item gets an Override of its own below.
    if (ext && (*ext == "xml" || *ext == "XML")) xmlDefault = true;
    keptTypes.push_back(std::move(t));
  }
  types->children = std::move(keptTypes);
  // Must come before the content types are written back below, as it adds the Overrides of new
  // drawings to this tree.
  if (!WriteSheetDrawings(sheets, entries, *types, error)) return false;

  for (size_t i = 0; i < package.customParts.size(); ++i) {
    const CXlsxCustomPart& part = package.customParts[i];
    // Items are numbered anew from 1 in the order of customParts, and the item, its properties and
    // its relationships share the number.
    std::string n = std::to_string(i + 1);
    entries.emplace_back("customXml/item" + n + ".xml", part.xml);
    // Holds the part's id, escaped because it goes into an attribute. ReadCustomParts finds it
    // again through the relationships part written next.
    entries.emplace_back(
        "customXml/itemProps" + n + ".xml",
        std::string(kDeclaration) + "<ds:datastoreItem ds:itemID=\"" + EscapeOfficeXml(part.id) +
            "\" xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\">"
            "<ds:schemaRefs/></ds:datastoreItem>");
    entries.emplace_back(
        "customXml/_rels/item" + n + ".xml.rels",
        std::string(kDeclaration) +
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
            kRelCustomXmlProps + "\" Target=\"itemProps" + n + ".xml\"/></Relationships>");
    // The free id is found before the relationship is added, so with several items each search
    // sees the ids already given.
    rels->children.push_back(MakeElement("Relationship", {{"Id", FreeRelationshipId(*rels, "rIdKtw")},
                                                          {"Type", kRelCustomXml},
                                                          {"Target", "../customXml/item" + n + ".xml"}}));
    if (!xmlDefault)
      types->children.push_back(MakeElement(
          "Override", {{"PartName", "/customXml/item" + n + ".xml"}, {"ContentType", "application/xml"}}));
    types->children.push_back(MakeElement("Override", {{"PartName", "/customXml/itemProps" + n + ".xml"},
                                                       {"ContentType", kCustomXmlPropsType}}));
  }
  SetEntry(entries, "xl/_rels/workbook.xml.rels", kDeclaration + SerializeOfficeXml(*rels));
  SetEntry(entries, "[Content_Types].xml", kDeclaration + SerializeOfficeXml(*types));

  // Written beside the target and renamed over it, so a failed save never damages the file.
  std::string temporary = path + ".ktw-saving";
  // Clears what an earlier save that was cut off may have left under this name.
  std::remove(temporary.c_str());
  int code = 0;
  zip_t* zip = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    error = "cannot create \"" + temporary + "\" (libzip error " + std::to_string(code) + ")";
    return false;
  }
  // The content types first, as Office writes them.
  std::vector<const std::pair<std::string, std::string>*> order;
  for (const auto& e : entries)
    if (e.first == "[Content_Types].xml") order.push_back(&e);
  for (const auto& e : entries)
    if (e.first != "[Content_Types].xml") order.push_back(&e);
  for (const auto* e : order) {
    // The final 0 means libzip neither copies nor frees the bytes. It reads them as late as
    // zip_close, so `entries` has to live until then.
    zip_source_t* source = zip_source_buffer(zip, e->second.data(), e->second.size(), 0);
    zip_int64_t index = source ? zip_file_add(zip, e->first.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // libzip takes over the source only when the entry was added; after a failure it is still
      // ours to free.
      if (source) zip_source_free(source);
      error = std::string("cannot add \"") + e->first + "\": " + zip_strerror(zip);
      zip_discard(zip);
      std::remove(temporary.c_str());
      return false;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  }
  // The archive is compressed and written here, so a full disk shows up at this call. A failed
  // close leaves the handle open, and it must be discarded.
  if (zip_close(zip) != 0) {
    error = std::string("cannot write \"") + temporary + "\": " + zip_strerror(zip);
    zip_discard(zip);
    std::remove(temporary.c_str());
    return false;
  }
  // std::filesystem's rename replaces an existing target on Windows too, where std::rename refuses.
  std::error_code renamed;
  // A path made from a plain std::string would be read in the system's code page on Windows. Going
  // through u8string has it read as UTF-8.
  auto utf8 = [](const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
  };
  // The overload with an error_code reports a failure instead of throwing, so the temporary file
  // can be removed and the message returned.
  std::filesystem::rename(utf8(temporary), utf8(path), renamed);
  if (renamed) {
    error = "cannot replace \"" + path + "\": " + renamed.message();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
