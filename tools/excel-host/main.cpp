// excel-host: plays Excel for the add-in module (see excel_host.h).
#include <iostream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/excel-host/excel_host.h"

int main(int argc, char** argv) {
  CExcelHostOptions options;
  std::string message;
  if (!ParseExcelHostArguments(argc, argv, options, message)) {
    // Asked-for help is the program's output; a wrong argument is an error.
    const bool help = message.rfind("usage:", 0) == 0;
    (help ? std::cout : std::cerr) << message;
    return help ? 0 : 1;
  }
#ifdef _WIN32
  // The same bytes as on Linux: the ribbon XML's own line ends pass unchanged.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  std::cout << std::unitbuf;  // in step with the add-in's traces on stderr
  return RunExcelHost(options, std::cout);
}
