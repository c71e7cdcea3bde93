// The Excel stand-in host: loads an add-in module, creates its object through the module's
// class factory, connects it to a stand-in application over a workbook, loads its ribbon and
// presses ribbon controls by id through IDispatch as Excel does, raises workbook events on
// request, then disconnects and unloads it, printing what happened.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct CExcelHostOptions {
  std::string addinPath;  // empty: the KTW_ExcelAddin_x64 module beside the program
  std::string clsid;      // empty: read from the add-in's registration
  std::string workbook;   // opened and made active before the add-in connects
  std::string version = "16.0";
  bool registerModule = false;  // run the module's DllRegisterServer first, as its installer would
  // Before anything else, as the product's installer would: the product's install folder (where
  // the converter library and the plug-ins are), its PDF printer and the printer's driver file.
  std::string installFolder;
  // In command-line order: ("press", control id), ("activate", workbook file), ("sheet", sheet
  // name), ("save", ""), ("protected-view", "on"/"off").
  std::vector<std::pair<std::string, std::string>> actions;
};

// False with a message (or the usage text for --help) when the arguments are not understood.
bool ParseExcelHostArguments(int argc, const char* const* argv, CExcelHostOptions& options,
                             std::string& message);
std::string ExcelHostUsage();

// Runs one session. 0 when every step ran; 2 when the module or workbook cannot be loaded; 3 when
// the add-in class is not registered or cannot be created; 4 when the object is no add-in.
int RunExcelHost(const CExcelHostOptions& options, std::ostream& out);
