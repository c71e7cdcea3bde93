#include "platform/office/excel_messages.h"

namespace {

std::string RecoveryOffer(const std::string& fileName) {
  return "We found a problem with some content in '" + fileName +
         "'. Do you want us to try to recover as much as we can? If you trust the source of this workbook, "
         "click "
         "Yes.";
}

}  // namespace

std::string ExcelMissingFileMessage(const std::string& fileName) {
  return "Sorry, we couldn't find " + fileName + ". Is it possible it was moved, renamed or deleted?";
}

std::string ExcelCannotOpenMessage(const std::string& fileName, bool offeredRecovery) {
  return (offeredRecovery ? RecoveryOffer(fileName) + "\n" : std::string()) + "Excel cannot open the file '" +
         fileName +
         "' because the file format or file extension is not valid. Verify that the file has not been "
         "corrupted "
         "and that the file extension matches the format of the file.";
}

std::string ExcelPasswordMessage(const std::string& fileName) {
  return "'" + fileName +
         "' is password-protected: it is encrypted, and Excel opens it only with the password, which this "
         "host "
         "has none of.";
}

std::string ExcelRepairedPartMessage(const std::string& fileName, const std::string& part, bool worksheet,
                                     const COfficeXmlPosition& where) {
  return RecoveryOffer(fileName) + "\nRepairs to '" + fileName +
         "': " + (worksheet ? "Replaced" : "Removed") + " Part: /" + part +
         " part with XML error. Load error. Line " + std::to_string(where.line) + ", column " +
         std::to_string(where.column) +
         ".\nThe workbook was not opened: what the damaged part holds after the error would be lost.";
}
