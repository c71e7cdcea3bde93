// Document scripts that report an OstrelPDF document to the cloud service when a viewer opens
// it: a JavaScript action put at the head of the open action chain. The service address goes
// into the script as an escaped JavaScript string and the identifiers read from the metadata
// are URL-encoded before they join the address, so no text from a document or a caller can
// change what the script does.
#include "core/pdf/document/ostrel_info.h"
#include "core/pdf/document/pdf_action.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"

namespace {

// Open action chains deeper than this are not walked further, and no walk visits more actions
// than the budget, so a chain that loops or fans out cannot run without end.
constexpr int32_t kMaxChainDepth = 64;
constexpr int32_t kChainVisitBudget = 4096;

const char kGetURIFunction[] =
    "function GetURI(strXML, reID) {\n"
    "  var start = strXML.search(reID);\n"
    "  if (start > 0) {\n"
    "    var rest = strXML.substring(start);\n"
    "    var first = rest.indexOf('\"');\n"
    "    var second = rest.indexOf('\"', first + 1);\n"
    "    return rest.substring(first + 1, second);\n"
    "  }\n"
    "}\n";

const char kUpdateFunction[] =
    "function OPDFUpdataVarne(URLString) {\n"
    "  var reDocID = /oPDF:cDocID/;\n"
    "  var reVerID = /oPDF:cVersionID/;\n"
    "  var xmlString = this.metadata;\n"
    "  var strXML = XMLData.parse(xmlString,false).saveXML('pretty');\n"
    "  var strDoc = GetURI(strXML, reDocID);\n"
    "  var strVer = GetURI(strXML, reVerID);\n"
    "  if (strDoc && strVer) {\n"
    "    var url = URLString + \"versionId=\" + encodeURIComponent(strVer) + \"&\" + \"documentId=\" + "
    "encodeURIComponent(strDoc);\n"
    "    this.submitForm({cURL: url, aFields: [\"varne\"]});\n"
    "  }\n"
    "}\n";

const char kReceiveFunction[] =
    "function OPDFReceiveVarne(URLString) {\n"
    "  var reDocID = /oPDF:cDocID/;\n"
    "  var reVerID = /oPDF:cVersionID/;\n"
    "  var xmlString = this.metadata;\n"
    "  var strXML = XMLData.parse(xmlString,false).saveXML('pretty');\n"
    "  var strDoc = GetURI(strXML, reDocID);\n"
    "  var strVer = GetURI(strXML, reVerID);\n"
    "  if (strDoc && strVer) {\n"
    "    var url = URLString + \"documentId=\" + encodeURIComponent(strDoc);\n"
    "    this.submitForm({cURL: url, aFields: [\"varne\"]});\n"
    "  }\n"
    "}\n";

// The address as the inside of a double-quoted JavaScript string literal.
CQV_ByteString EscapeScriptString(const CQV_ByteString& text) {
  static const char kHex[] = "0123456789abcdef";
  CQV_ByteString out;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const uint8_t byte = text[i];
    if (byte == '\\' || byte == '"' || byte == '\'') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else if (byte == 0xE2 && i + 2 < text.GetLength() && text[i + 1] == 0x80 &&
               (text[i + 2] == 0xA8 || text[i + 2] == 0xA9)) {
      // U+2028 and U+2029 end a line inside older script engines' string literals.
      out += text[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

CQV_ByteString QuoteAddress(const CQV_ByteString& address) {
  CQV_ByteString quoted("\"");
  quoted += EscapeScriptString(address);
  if (address.Find('?') < 0) quoted += '?';
  quoted += '"';
  return quoted;
}

bool OnPath(RIRE_Object* const* path, int32_t depth, const RIRE_Object* object) {
  for (int32_t i = 0; i < depth; ++i) {
    if (path[i] == object) return true;
  }
  return false;
}

bool Contains(const CQV_ByteString& text, const CQV_ByteStringView& part) {
  return text.Find(part) >= 0;
}

}  // namespace

int32_t RIRE_OstrelInfo::ActionHasIdentityCall(RIRE_Dictionary* action, int32_t kind,
                                               const CQV_ByteString& quotedAddress) {
  RIRE_ActionHandle handle(action);
  if (handle.GetActionType() != kActionJavaScript) return 0;
  const CQV_ByteString text = handle.GetJavaScript().UTF8Encode();
  if (text.IsEmpty()) return 0;
  if (kind != kIdentityScriptUpdate && kind != kIdentityScriptReceive) return 0;
  if (kind == kIdentityScriptUpdate && Contains(text, "oPDF:cDocID") && Contains(text, quotedAddress))
    return 1;
  return Contains(text, "oPDF:cVersionID") && Contains(text, quotedAddress) ? 1 : 0;
}

int32_t RIRE_OstrelInfo::IsIdentityScriptAction(RIRE_Dictionary* action) {
  RIRE_ActionHandle handle(action);
  if (handle.GetActionType() != kActionJavaScript) return 0;
  const CQV_ByteString text = handle.GetJavaScript().UTF8Encode();
  return !text.IsEmpty() && Contains(text, "oPDF:cDocID") && Contains(text, "oPDF:cVersionID") ? 1 : 0;
}

int32_t RIRE_OstrelInfo::ChainHasIdentityCall(RIRE_Object* object, int32_t kind,
                                              const CQV_ByteString& quotedAddress) {
  RIRE_Object* path[kMaxChainDepth];
  int32_t budget = kChainVisitBudget;
  return ChainHasCall(object, kind, quotedAddress, path, 0, budget);
}

int32_t RIRE_OstrelInfo::ChainHasCall(RIRE_Object* object, int32_t kind, const CQV_ByteString& quotedAddress,
                                      RIRE_Object** path, int32_t depth, int32_t& budget) {
  if (!object || depth >= kMaxChainDepth || --budget < 0 || OnPath(path, depth, object)) return 0;
  path[depth] = object;
  if (object->GetType() == kPDFObjDictionary) {
    RIRE_Dictionary* dict = static_cast<RIRE_Dictionary*>(object);
    if (ActionHasIdentityCall(dict, kind, quotedAddress)) return 1;
    RIRE_ActionHandle handle(dict);
    const int32_t count = handle.CountSubActions();
    for (int32_t i = 0; i < count; ++i) {
      if (ChainHasCall(handle.GetSubAction(i).GetDict(), kind, quotedAddress, path, depth + 1, budget))
        return 1;
    }
    return 0;
  }
  if (object->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(object);
    for (int32_t i = 0; i < array->GetCount(); ++i) {
      if (ChainHasCall(array->GetItem(i), kind, quotedAddress, path, depth + 1, budget)) return 1;
    }
  }
  return 0;
}

int32_t RIRE_OstrelInfo::AddIdentityScripts() {
  RIRE_Dictionary* root = GetRootDict();
  if (!root) return 0;
  RIRE_Object* earlier = root->GetDict("OpenAction");
  if (!earlier) earlier = root->GetArray("OpenAction");

  CQV_ByteString script(kGetURIFunction);
  script += kUpdateFunction;
  bool receiveAdded = false;
  bool marked = false;
  for (int32_t i = 0; i < m_ScriptRequests.GetSize(); ++i) {
    IdentityScriptRequest* request = m_ScriptRequests[i];
    if (!request) continue;
    const char* callFormat = nullptr;
    if (request->m_Kind == kIdentityScriptUpdate) {
      callFormat = "OPDFUpdataVarne(";
    } else if (request->m_Kind == kIdentityScriptReceive) {
      callFormat = "OPDFReceiveVarne(";
      if (!receiveAdded) {
        script += kReceiveFunction;
        receiveAdded = true;
      }
    } else {
      continue;
    }
    const CQV_ByteString quoted = QuoteAddress(request->m_Address);
    if (ChainHasIdentityCall(earlier, request->m_Kind, quoted)) continue;
    script += callFormat;
    script += quoted;
    script += ");\n";
    marked = true;
  }
  if (!marked) return 1;

  uint32_t nextNumber = 0;
  if (earlier && earlier->GetType() == kPDFObjDictionary) {
    if (earlier->GetObjNum() == 0) {
      // A direct open action has no number for Next to refer to: it leaves the catalogue and
      // becomes a numbered object of the document.
      root->RemoveAt("OpenAction", 0);
      earlier->m_pContainer = nullptr;
      if (!m_pDocument->AddNumberedObject(earlier)) {
        root->SetAt("OpenAction", earlier);
        return 1;
      }
    }
    nextNumber = earlier->GetObjNum();
  } else if (earlier && earlier->GetType() == kPDFObjArray) {
    RIRE_ActionHandle destination = RIRE_ActionHandle::CreateAction(m_pDocument, kActionGoTo);
    if (destination.IsNull()) return 1;
    destination.GetDict()->SetAt("D", earlier->Clone());
    nextNumber = destination.GetDict()->GetObjNum();
  }

  RIRE_ActionHandle action = RIRE_ActionHandle::CreateAction(m_pDocument, kActionJavaScript);
  if (action.IsNull()) return 1;
  action.GetDict()->SetString("JS", script.AsView());
  if (nextNumber) action.GetDict()->SetReference("Next", m_pDocument, nextNumber);
  root->SetAt("OpenAction", action.GetDict(), m_pDocument);
  return 1;
}

void RIRE_OstrelInfo::RemoveIdentityActions(RIRE_Object* parent, int32_t top, RIRE_Object* object,
                                            int32_t index, RIRE_Object** path, int32_t depth,
                                            int32_t& budget) {
  if (!object || depth >= kMaxChainDepth || --budget < 0 || OnPath(path, depth, object)) return;
  path[depth] = object;
  if (object->GetType() == kPDFObjDictionary) {
    RIRE_Dictionary* dict = static_cast<RIRE_Dictionary*>(object);
    RIRE_Object* next = dict->GetResolvedItem("Next");
    const bool identity = IsIdentityScriptAction(dict) != 0;
    if (next) {
      if (identity) RIRE_ActionHandle(dict).SetJavaScript(nullptr, CQV_ByteString());
      RemoveIdentityActions(dict, 0, next, 0, path, depth + 1, budget);
      return;
    }
    if (!identity || !parent) return;
    if (parent->GetType() == kPDFObjArray) {
      static_cast<RIRE_Array*>(parent)->RemoveAt(index);
    } else if (parent->GetType() == kPDFObjDictionary) {
      RIRE_Dictionary* parentDict = static_cast<RIRE_Dictionary*>(parent);
      if (top) parentDict->RemoveAt("OpenAction");
      parentDict->RemoveAt("Next");
    }
    return;
  }
  if (object->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(object);
    for (int32_t i = array->GetCount() - 1; i >= 0; --i) {
      if (i >= array->GetCount()) continue;
      RemoveIdentityActions(array, 0, array->GetResolvedItem(i), i, path, depth + 1, budget);
    }
    if (array->GetCount() == 0 && parent && parent->GetType() == kPDFObjDictionary)
      static_cast<RIRE_Dictionary*>(parent)->RemoveAt("Next");
  }
}

void RIRE_OstrelInfo::RemoveIdentityScripts() {
  RIRE_Dictionary* root = GetRootDict();
  if (!root) return;
  RIRE_Object* open = root->GetResolvedItem("OpenAction");
  if (!open || open->GetType() != kPDFObjDictionary) return;
  RIRE_Object* path[kMaxChainDepth];
  int32_t budget = kChainVisitBudget;
  RemoveIdentityActions(root, 1, open, 0, path, 0, budget);
}
