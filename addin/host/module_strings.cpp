#include "addin/host/module_strings.h"

#include "platform/win32/module_resources.h"

namespace {

const KTW_STRING_ENTRY kEnglishStrings[] = {
    {256, u"%s Add-in"}, {258, u"Varne Reader PDF Printer"}, {600, u"OK"}, {601, u"Cancel"}, {602, u"Yes"},
    {603, u"No"},
};

}  // namespace

void RegisterModuleStrings(HINSTANCE module) {
  KtwRegisterStringTable(module, kEnglishStrings, sizeof(kEnglishStrings) / sizeof(kEnglishStrings[0]));
}
