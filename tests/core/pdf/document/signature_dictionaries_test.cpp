/*
 * Checks that IsSignatureDictionary recognises a dictionary by its Type or FT entry and, failing
 * both, by its object number matching the V reference of a signature field, when it also writes
 * the missing Type.
 */
#include <gtest/gtest.h>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/signature_dictionaries.h"

TEST(SignatureDictionaries, TypeOrFieldTypeDecides) {
  struct Case {
    const char* key;
    const char* value;
    int32_t expected;
  } cases[] = {{"Type", "Sig", 1},
               {"Type", "DocTimeStamp", 1},
               {"Type", "Annot", 0},
               {"FT", "Sig", 1},
               {"FT", "Tx", 0}};
  for (const Case& c : cases) {
    RIRE_Dictionary* dict = RIRE_Dictionary::Create();
    dict->SetName(c.key, c.value);
    EXPECT_EQ(IsSignatureDictionary(dict, 0, nullptr), c.expected) << c.key << " " << c.value;
    RIRE_Object::Release(dict);
  }
  EXPECT_EQ(IsSignatureDictionary(nullptr, 0, nullptr), 0);
}

TEST(SignatureDictionaries, SignatureValueWithoutTypeIsRepaired) {
  struct Case {
    const char* subFilter;
    const char* type;
  } cases[] = {{"ETSI.RFC3161", "DocTimeStamp"}, {"adbe.pkcs7.detached", "Sig"}};
  for (const Case& c : cases) {
    RIRE_Dictionary* value = RIRE_Dictionary::Create();
    value->SetName("SubFilter", c.subFilter);
    RIRE_Dictionary* field = RIRE_Dictionary::Create();
    field->SetName("FT", "Sig");
    // The reference has no holder to load an object from, so the match rests on the number 12
    // alone.
    field->SetAt("V", RIRE_Reference::Create(nullptr, 12));
    // Not the field's value: nothing changes.
    EXPECT_EQ(IsSignatureDictionary(value, 13, field), 0);
    EXPECT_FALSE(value->HasKey("Type"));
    EXPECT_EQ(IsSignatureDictionary(value, 12, field), 1);
    // SubFilter decides which Type is written: a timestamp token gives DocTimeStamp, the other
    // signature format Sig.
    EXPECT_TRUE(value->GetString("Type").Equal(c.type));
    RIRE_Object::Release(value);
    RIRE_Object::Release(field);
  }
}
