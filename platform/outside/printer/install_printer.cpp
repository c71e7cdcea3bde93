// install-printer [PRINTER]: sets up the stand-in PDF printer (default "Varne Reader PDF
// Printer") on this Windows machine with the driver file beside this program in
// ../outside/printer_driver, or the file KTW_PRINTER_DRIVER_FILE names. Exit status 0 when the
// printer is there afterwards.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/outside/printer/printer_setup.h"
#include "platform/outside/stand_in_system.h"
#include "platform/win32/utf16.h"

int main(int argc, char** argv) {
  const std::string printer = argc > 1 ? argv[1] : "Varne Reader PDF Printer";
  std::string driver = KtwStandInSetting("KTW_PRINTER_DRIVER_FILE");
  if (driver.empty())
    driver = KtwStandInModuleFolder(reinterpret_cast<const void*>(&main)) +
             "..\\outside\\printer_driver\\vrdvpr_drv.dll";
  std::string why;
  if (!KtwInstallStandInPrinter(KtwUtf8ToUtf16(printer), KtwUtf8ToUtf16(driver), why)) {
    std::fprintf(stderr, "install-printer: %s: %s\n", driver.c_str(), why.c_str());
    return 1;
  }
  std::printf("install-printer: %s is installed\n", printer.c_str());
  return 0;
}
