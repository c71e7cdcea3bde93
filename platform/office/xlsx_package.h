// The .xlsx package behind a stand-in workbook: what is read from it (sheets, custom XML parts,
// document properties) and how it is written back. Every other part of the package is kept
// byte for byte. Texts are UTF-8.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class EXlsxSheetKind { kWorksheet, kChart, kDialog };

struct CXlsxSheet {
  std::string name;
  EXlsxSheetKind kind = EXlsxSheetKind::kWorksheet;
  int visibility = -1;     // XlSheetVisibility: -1 visible, 0 hidden, 2 very hidden
  bool hasValues = false;  // any cell with a value (decides the printed page count)
  // Manual page breaks: the rows (and columns) after which a new page starts, from the sheet's
  // rowBreaks and colBreaks; the page order from pageSetup's pageOrder (1 down then over, 2 over
  // then down).
  std::vector<long> rowBreaks;
  std::vector<long> colBreaks;
  int pageOrder = 1;
};

struct CXlsxCustomPart {
  std::string xml;
  std::string id;  // braced GUID text of the part's data store item
};

struct CXlsxProperty {
  std::string name;
  std::string value;
  int type = 4;  // MsoDocProperties
  bool present = false;
};

struct CXlsxPackage {
  // Every entry of the zip in its order, with its bytes.
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<CXlsxSheet> sheets;
  int activeSheet = 0;  // 0-based
  std::vector<CXlsxCustomPart> customParts;
  std::vector<CXlsxProperty> builtinProperties;  // the Office list, in its order
  std::vector<CXlsxProperty> customProperties;
};

// False with a message for a file that is missing, not a zip, too large, or has no readable
// xl/workbook.xml.
bool LoadXlsxPackage(const std::string& path, CXlsxPackage& package, std::string& error);
// A workbook with one empty worksheet "Sheet1", as Excel makes a new one.
void NewXlsxPackage(CXlsxPackage& package);
// Writes the package with its current sheet names and custom XML parts (customXml/itemN.xml,
// their properties, relationships and content types) to a temporary file beside `path`, then
// renames it over `path`. On failure `path` is left as it was.
bool SaveXlsxPackage(const std::string& path, const CXlsxPackage& package, std::string& error);
// The names of the built-in properties, in the order Office lists them.
const std::vector<std::string>& BuiltinPropertyNames();
// Makes a braced upper-case GUID text from the system random source.
std::string NewPartId();
