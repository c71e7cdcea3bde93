// The ribbon XML builder: rows of a control table become elements of the engine's XML tree under
// "customUI" / "ribbon" / "tabs", and the image ids the rows name are registered for the ribbon's
// image callback.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/runtime/xml_element.h"
#include "platform/win32/types.h"

enum RibbonElementKind : int32_t {
  kRibbonNone = 0,
  kRibbonRibbon = 1,
  kRibbonContextMenus = 2,
  kRibbonTabs = 3,
  kRibbonTab = 4,
  kRibbonGroup = 5,
  kRibbonMenu = 6,
  kRibbonButton = 7,
  kRibbonSeparator = 8,
  kRibbonMenuSeparator = 9,
  kRibbonDynamicMenu = 10,
  kRibbonSplitButton = 11,
  kRibbonCheckBox = 12,
  kRibbonBox = 13,
  kRibbonDropDown = 14,
  kRibbonItem = 15,
  kRibbonGallery = 16,
};

// One element to create. Texts are localized string ids (0, or an id the language has no text
// for: no attribute unless an override text is given); callbacks are written when not empty.
struct RibbonControlDesc {
  std::u16string parentId;
  int32_t kind = kRibbonNone;
  std::u16string id;
  int32_t size = -1;     // below 0: no "size"; 0 "normal"; above 0 "large"
  uint32_t imageId = 0;  // PNG resource id, 0: none
  uint32_t labelId = 0;
  uint32_t screentipId = 0;
  uint32_t supertipId = 0;
  std::u16string onAction;
  std::u16string getLabel;
  std::u16string getPressed;
  std::u16string getEnabled;
  std::u16string getVisible;
  std::u16string getContent;
  std::u16string getSelectedItemIndex;
};

class RibbonXmlBuilder {
 public:
  // The root "customUI" for the host's major version (12: the Office 2007 schema's namespace).
  explicit RibbonXmlBuilder(int32_t hostVersion);
  ~RibbonXmlBuilder();
  RibbonXmlBuilder(const RibbonXmlBuilder&) = delete;
  RibbonXmlBuilder& operator=(const RibbonXmlBuilder&) = delete;

  // The element made for the row, attached to parent (or, without one, to the element whose id is
  // the row's parent id; left out of the ribbon when there is none). Null when, without a parent,
  // the id was used already: the first definition wins.
  CXML_Element* AddControl(const RibbonControlDesc& row, CXML_Element* parent = nullptr,
                           const std::u16string& labelOverride = std::u16string(),
                           const std::u16string& screentipOverride = std::u16string(),
                           const std::u16string& supertipOverride = std::u16string());
  // The add-in's tab "VarneTabReader" under "tabs"; it becomes the current tab.
  CXML_Element* AddTab();
  const std::u16string& CurrentTabId() const { return m_currentTab; }

  // The tree as UTF-8 XML text from the engine's XML writer.
  CQV_ByteString Serialize() const;

 private:
  std::u16string LocalizedText(uint32_t stringId) const;

  CXML_Element* m_pRoot;
  CXML_Element* m_pRibbon;
  CXML_Element* m_pTabs;
  int32_t m_nHostVersion;
  std::map<std::u16string, CXML_Element*> m_controls;
  std::map<int32_t, const char*> m_tags;
  std::u16string m_currentTab;
  // Elements whose parent was not found: they belong to the builder but are not emitted.
  std::vector<CXML_Element*> m_orphans;
};

// The process-wide image-id registry: the decimal resource id as written into the XML -> the PNG
// resource id. Entries are added or overwritten by every build and never removed.
void RegisterRibbonImage(uint32_t resourceId);
// False when no control registered the text.
bool LookupRibbonImage(const std::u16string& imageIdText, uint32_t* resourceId);
