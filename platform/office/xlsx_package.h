// The .xlsx package behind a stand-in workbook: what is read from it (sheets, custom XML parts,
// document properties) and how it is written back. Every other part of the package is kept
// byte for byte. Texts are UTF-8.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class EXlsxSheetKind { kWorksheet, kChart, kDialog };

// A drawing shape of a worksheet (an xdr:sp of the sheet's drawing part). Geometry is in points.
struct CXlsxShape {
  long id = 0;
  std::string name;
  long type = 1;  // MsoAutoShapeType
  float left = 0, top = 0, width = 0, height = 0, rotation = 0;
  bool fillVisible = true;
  long fillRgb = 0xFFFFFF;
  float transparency = 0;
  bool lineVisible = true;
  // The element as it was read (empty for a shape made here). Writing it back changes only what
  // the model holds, so text, styles and effects of the file survive; the flags say whether the
  // fill or the line was changed since reading.
  std::string sourceXml;
  bool fillChanged = false;
  bool lineChanged = false;
};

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
  std::string relId;        // its relationship id in the workbook; empty for a sheet added here
  std::string part;         // the sheet's part name ("xl/worksheets/sheet1.xml"); empty when unknown
  std::string drawingPart;  // its drawing part, when it has one
  std::vector<CXlsxShape> shapes;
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

// False with the message Excel gives (naming the file as displayName, by default the file name
// of path) for a file that is missing, not a zip, damaged, has no readable xl/workbook.xml or an
// XML part that is not well-formed; or with a message stating the limit for a package of more
// than 20,000 parts or 512 MB inflated. Sheets are read in one pass each, without a tree.
bool LoadXlsxPackage(const std::string& path, CXlsxPackage& package, std::string& error,
                     const std::string& displayName = std::string());
// A workbook with one empty worksheet "Sheet1", as Excel makes a new one.
void NewXlsxPackage(CXlsxPackage& package);
// Writes the package with its current sheet names, worksheet shapes (the sheet's drawing part,
// xl/drawings/drawingN.xml, with the sheet's <drawing> element, relationships and content type;
// pictures, charts and other anchors of an existing drawing are kept) and custom XML parts
// (customXml/itemN.xml, their properties, relationships and content types) to a temporary file
// beside `path`, then
// renames it over `path`. On failure `path` is left as it was.
bool SaveXlsxPackage(const std::string& path, const CXlsxPackage& package, std::string& error);
// The names of the built-in properties, in the order Office lists them.
const std::vector<std::string>& BuiltinPropertyNames();
// Makes a braced upper-case GUID text from the system random source.
std::string NewPartId();
