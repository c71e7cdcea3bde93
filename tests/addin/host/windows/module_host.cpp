// Loads the module named on the command line and ends with it still loaded, as a host process
// that quits does: Windows then ends the process's other threads before it detaches the module.
#include "platform/win32/library_loader.h"
#include "platform/win32/utf16.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  return LoadLibraryW(KtwUtf8ToUtf16(argv[1]).c_str()) ? 0 : 1;
}
