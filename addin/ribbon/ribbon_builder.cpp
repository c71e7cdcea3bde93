/*
 * Builds the ribbon's XML tree in memory and keeps the table of images it refers to. The
 * constructor lays down the fixed outer elements, AddTab and AddControl hang controls beneath
 * them, and Serialize writes out what is reachable from the root. Controls are remembered by id so
 * that later rows can name them as parents, which means a parent has to be added before its
 * children. The image table is shared by all builders in the process and guarded by a mutex.
 */
#include "addin/ribbon/ribbon_builder.h"

#include <mutex>
#include <new>

#include "platform/win32/format.h"
#include "services/localization/addin_localization.h"

namespace {

const char16_t kCustomUi2006[] = u"http://schemas.microsoft.com/office/2006/01/customui";
const char16_t kCustomUi2009[] = u"http://schemas.microsoft.com/office/2009/07/customui";

struct ImageRegistry {
  std::mutex lock;
  std::map<std::u16string, uint32_t> ids;
};

// A function-local static is created on first use, and C++ makes that initialization thread-safe.
ImageRegistry& Images() {
  static ImageRegistry registry;
  return registry;
}

void SetText(CXML_Element* element, const char* name, const std::u16string& value) {
  element->SetAttribute(CQV_ByteStringView(name),
                        CQV_WideStringView(value.c_str(), static_cast<int32_t>(value.size())));
}

CXML_Element* NewElement(const char* tag) {
  CXML_Element* element = new CXML_Element(CQV_ByteStringView(tag));
  if (!element) throw std::bad_alloc();
  return element;
}

// Takes ownership of the child even on failure, when it is deleted before the throw, so callers
// never free it themselves.
void Attach(CXML_Element* parent, CXML_Element* child) {
  if (!parent->AppendChildElement(child)) {
    delete child;
    throw std::bad_alloc();
  }
  child->SetParent(parent);
}

}  // namespace

void RegisterRibbonImage(uint32_t resourceId) {
  WCHAR text[16] = {};
  // The longest 32-bit value has ten digits, so it fits with its terminator. The format must match
  // the one AddControl writes into the image attribute, or lookups by that text would miss.
  FormatCounted(text, 16, u"%u", resourceId);
  ImageRegistry& registry = Images();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.ids[text] = resourceId;
}

bool LookupRibbonImage(const std::u16string& imageIdText, uint32_t* resourceId) {
  ImageRegistry& registry = Images();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.ids.find(imageIdText);
  if (it == registry.ids.end()) return false;
  // The output is optional, and it is left untouched when the text is not found.
  if (resourceId) *resourceId = it->second;
  return true;
}

RibbonXmlBuilder::RibbonXmlBuilder(int32_t hostVersion) : m_nHostVersion(hostVersion) {
  m_tags = {{kRibbonNone, ""},
            {kRibbonRibbon, "ribbon"},
            {kRibbonContextMenus, "contextMenus"},
            {kRibbonTabs, "tabs"},
            {kRibbonTab, "tab"},
            {kRibbonGroup, "group"},
            {kRibbonMenu, "menu"},
            {kRibbonButton, "button"},
            {kRibbonSeparator, "separator"},
            {kRibbonMenuSeparator, "menuSeparator"},
            {kRibbonDynamicMenu, "dynamicMenu"},
            {kRibbonSplitButton, "splitButton"},
            {kRibbonCheckBox, "checkBox"},
            {kRibbonBox, "box"},
            {kRibbonDropDown, "dropDown"},
            {kRibbonItem, "item"},
            {kRibbonGallery, "gallery"}};
  m_pRoot = NewElement("customUI");
  try {
    SetText(m_pRoot, "xmlns", hostVersion == 12 ? kCustomUi2006 : kCustomUi2009);
    SetText(m_pRoot, "onLoad", u"OnLoadCustomUI");
    SetText(m_pRoot, "loadImage", u"GetImage");
    // Each element is attached before its attributes are set or the next one is made, so a failure
    // on the way leaves nothing outside the root's tree.
    m_pRibbon = NewElement("ribbon");
    Attach(m_pRoot, m_pRibbon);
    SetText(m_pRibbon, "startFromScratch", u"false");
    m_pTabs = NewElement("tabs");
    Attach(m_pRibbon, m_pTabs);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the root has to be released here.
    delete m_pRoot;
    throw;
  }
}

RibbonXmlBuilder::~RibbonXmlBuilder() {
  // Orphans hang under no other element, so deleting the root would not reach them.
  for (CXML_Element* orphan : m_orphans) delete orphan;
  delete m_pRoot;
}

std::u16string RibbonXmlBuilder::LocalizedText(uint32_t stringId) const {
  return stringId != 0 ? LanguageText(static_cast<int32_t>(stringId)) : std::u16string();
}

CXML_Element* RibbonXmlBuilder::AddControl(const RibbonControlDesc& row, CXML_Element* parent,
                                           const std::u16string& labelOverride,
                                           const std::u16string& screentipOverride,
                                           const std::u16string& supertipOverride) {
  // The duplicate check applies only to rows that find their parent by id. With an explicit parent
  // a repeated id is accepted, and the newer element replaces the older one in later parent
  // lookups.
  if (!parent && m_controls.count(row.id)) return nullptr;
  auto tag = m_tags.find(row.kind);
  CXML_Element* element = NewElement(tag != m_tags.end() ? tag->second : "");
  // Until it is attached the element is the builder's to free.
  m_orphans.push_back(element);
  SetText(element, "id", row.id);
  // Office refuses the whole ribbon over one empty text, so a text the language lacks is left out.
  auto text = [&](const char* name, const std::u16string& override, uint32_t stringId) {
    // An override wins over the string id, and the id is looked up only when the override is
    // empty.
    const std::u16string value = !override.empty() ? override : LocalizedText(stringId);
    if (!value.empty()) SetText(element, name, value);
  };
  text("label", labelOverride, row.labelId);
  if (row.size >= 0) SetText(element, "size", row.size > 0 ? u"large" : u"normal");
  if (row.imageId != 0) {
    WCHAR image[16] = {};
    FormatCounted(image, 16, u"%u", row.imageId);
    SetText(element, "image", image);
    RegisterRibbonImage(row.imageId);
  }
  if (row.id == u"VarneSignInGallery") {
    SetText(element, "columns", u"1");
    SetText(element, "itemHeight", u"40");
    SetText(element, "itemWidth", u"40");
    SetText(element, "getImage", u"ChangeUserImage");
  }
  text("screentip", screentipOverride, row.screentipId);
  text("supertip", supertipOverride, row.supertipId);
  // Holds pointers into the row, which outlives the array because both are used only within this
  // call.
  const std::pair<const char*, const std::u16string*> callbacks[] = {
      {"onAction", &row.onAction},
      {"getLabel", &row.getLabel},
      {"getPressed", &row.getPressed},
      {"getEnabled", &row.getEnabled},
      {"getVisible", &row.getVisible},
      {"getContent", &row.getContent},
      {"getSelectedItemIndex", &row.getSelectedItemIndex}};
  for (const auto& callback : callbacks)
    if (!callback.second->empty()) SetText(element, callback.first, *callback.second);

  CXML_Element* target = parent;
  if (!target && !row.parentId.empty()) {
    // Only elements made by AddControl are found here. The outer "ribbon" and "tabs" elements are
    // not in this map, so a tab needs its parent passed in directly, as AddTab does.
    auto found = m_controls.find(row.parentId);
    if (found != m_controls.end()) target = found->second;
  }
  if (target) {
    if (!target->AppendChildElement(element)) throw std::bad_alloc();
    element->SetParent(target);
    // Removes this element, still the last entry because nothing else was pushed since. It happens
    // only after the append succeeded: if that throws, the element stays listed and the destructor
    // frees it.
    m_orphans.pop_back();
  }
  // Orphans are recorded too, so later rows can attach to them; those children then stay out of
  // the output along with their parent. An orphan is not attached later if its missing parent
  // turns up.
  m_controls[row.id] = element;
  return element;
}

CXML_Element* RibbonXmlBuilder::AddTab() {
  RibbonControlDesc tab;
  tab.kind = kRibbonTab;
  tab.id = u"VarneTabReader";
  // The label's string id depends on the host: version 15 uses 253, every other version 802.
  tab.labelId = m_nHostVersion == 15 ? 253 : 802;
  CXML_Element* element = AddControl(tab, m_pTabs);
  m_currentTab = tab.id;
  return element;
}

CQV_ByteString RibbonXmlBuilder::Serialize() const {
  return m_pRoot->Serialize();
}
