// Loads the module named on the command line and ends with it still loaded, as a host process
// that quits does: Windows then ends the process's other threads before it detaches the module.
// With --unload first it frees the module at once and goes on for a moment, as a host that
// keeps running after an unload does: a thread the module left behind would run then.
#include <cstring>

#include "platform/win32/library_loader.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"

int main(int argc, char** argv) {
  const bool unload = argc == 3 && std::strcmp(argv[1], "--unload") == 0;
  if (argc != 2 && !unload) return 2;
  HMODULE module = LoadLibraryW(KtwUtf8ToUtf16(argv[argc - 1]).c_str());
  if (!module) return 1;
  if (!unload) return 0;
  if (!FreeLibrary(module)) return 1;
  Sleep(1000);
  return 0;
}
