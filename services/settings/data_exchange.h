// The add-in's XML settings store: one element per section under the root "QVCreatorData", each
// setting an attribute of its section, kept in a signed file (signed_settings_file.h). It reads
// the printer profile "VarnePrinterProfile.xml" and reads and writes the add-in's own
// "VarneAddinSetting.xml", both in the per-printer folder it also owns.
//
// A file is replaced only when its successor is complete and signed: the new text and its
// signature go to a temporary file beside it, which is flushed and moved over the old one in one
// step.
// A file that does not verify is never overwritten: the next save first moves it aside, renamed
// "<name>.<seconds>_<process>.unverified". Paths whose folder is missing or is the root of the
// file system are refused, so that an empty profile folder never puts a settings file there.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "core/runtime/xml_element.h"
#include "platform/win32/types.h"

class CBL_DataExchange {
 public:
  CBL_DataExchange();
  virtual ~CBL_DataExchange();
  CBL_DataExchange(const CBL_DataExchange&) = delete;
  CBL_DataExchange& operator=(const CBL_DataExchange&) = delete;

  // application data\Varne Software\Varne PDF Rivider\<printer name>, computed and created (with
  // its "SettingTemplate" sub-folder) on the first call and kept for the process; empty when it
  // cannot be created. A later printer name does not change it.
  static CQV_WideString GetProfileFolder();
  // An empty or null name is ignored; "Varne PDF Printer" stands while none was set.
  static void SetPrinterName(const WCHAR* printerName);
  static CQV_WideString GetPrinterName();
  static CQV_WideString GetProfileFileName();
  // "<seconds since 1970>_<process id>_<suffix>_varnetemp.xml".
  static CQV_WideString MakeTempFileName(const WCHAR* suffix);

  bool IsLoaded() const { return m_pRoot != nullptr; }
  // The first child of the root with that name, appended when missing (the root is made when
  // there is none); null only for a null name or when memory ran out.
  CXML_Element* GetOrCreateSection(const char* section);

  // True when the section exists. Values are stored as given (the XML writer escapes them).
  bool SetString(const char* section, const char* attribute, const WCHAR* value);
  bool SetByteString(const char* section, const char* attribute, const char* utf8Value);
  bool SetInt(const char* section, const char* attribute, int32_t value);
  bool SetFloat(const char* section, const char* attribute, float value);

  // Every getter creates a missing section, empty. Texts fall back to the default when the
  // attribute is missing or empty, numbers when it is missing.
  CQV_WideString GetString(const char* section, const char* attribute, const WCHAR* defaultValue);
  CQV_ByteString GetByteString(const char* section, const char* attribute, const char* defaultValue);
  int32_t GetInt(const char* section, const char* attribute, int32_t defaultValue);
  float GetFloat(const char* section, const char* attribute, float defaultValue);

  // The tree as XML text; empty without a root.
  CQV_ByteString GetXmlText() const;

  // Creates a missing file empty, then takes the tree from the file only when its signature
  // verifies: 1 then, 0 otherwise (an empty store; every setting reads its default). The path is
  // remembered when the file could be read.
  int32_t Load(const WCHAR* path);
  int32_t Reload();
  // Writes and signs the tree to path (the remembered one when empty); 1 when the file was
  // replaced by the signed text, 0 (the old file untouched) otherwise.
  int32_t Save(const WCHAR* path);
  void Clear();

 private:
  CXML_Element* m_pRoot;
  CQV_WideString m_FilePath;
};
