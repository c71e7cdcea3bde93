// The texts Excel shows when it cannot open a workbook as it is, for the stand-in to give the
// same answer (file names as the user sees them, without their folder).
#pragma once

#include <string>

#include "platform/office/office_xml.h"

// The file is not there.
std::string ExcelMissingFileMessage(const std::string& fileName);
// The file is no workbook of a kind Excel reads, or is too damaged to be read at all: Excel's
// offer to recover, then its refusal.
std::string ExcelCannotOpenMessage(const std::string& fileName, bool offeredRecovery);
// The file is encrypted with a password to open it.
std::string ExcelPasswordMessage(const std::string& fileName);
// A part of the package is not well-formed XML: Excel's offer to recover and the line of its
// repair log that names the part (a worksheet is replaced by an empty one, another part removed).
// The stand-in repairs nothing, so the workbook is not opened: converting the file as it is would
// drop, without a word, whatever follows the error.
std::string ExcelRepairedPartMessage(const std::string& fileName, const std::string& part, bool worksheet,
                                     const COfficeXmlPosition& where);
