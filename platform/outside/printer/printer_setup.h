// Setting up the stand-in PDF printer on a Windows machine (or a Wine prefix), as the product's
// installer would: the driver file goes into the machine's printer driver directory through the
// spooler, and the printer into the spooler's table, printing to a file.
#pragma once

#include <string>

// Installs the driver file (a vrdvpr_drv.dll) and the printer; done again it changes nothing.
// False with the reason when the spooler refuses either.
bool KtwInstallStandInPrinter(const std::u16string& printer, const std::u16string& driverFile,
                              std::string& why);
// Removes the printer from the spooler's table (the driver stays); false when it is not there.
bool KtwRemoveStandInPrinter(const std::u16string& printer);
