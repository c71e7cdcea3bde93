#include "core/pdf/document/signature_dictionaries.h"

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"

int32_t IsSignatureDictionary(RIRE_Dictionary* dict, uint32_t objNum, const RIRE_Dictionary* parent) {
  if (!dict) return 0;
  const char* key = dict->HasKey("Type") ? "Type" : (dict->HasKey("FT") ? "FT" : nullptr);
  if (key) {
    const CQV_ByteString type = dict->GetString(key);
    return type.Equal("Sig") || type.Equal("DocTimeStamp") ? 1 : 0;
  }
  if (objNum == 0 || !parent || !parent->GetString("FT").Equal("Sig")) return 0;
  const RIRE_Object* value = parent->GetItem("V");
  if (!value || value->GetType() != kPDFObjReference ||
      static_cast<const RIRE_Reference*>(value)->GetTargetNumber() != objNum)
    return 0;
  dict->SetName("Type", dict->GetString("SubFilter").Equal("ETSI.RFC3161") ? "DocTimeStamp" : "Sig");
  return 1;
}
