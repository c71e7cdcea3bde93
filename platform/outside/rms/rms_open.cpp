// rms-open PROTECTED OUT: opens a document the stand-in rights-management library protected,
// as an authorised reader would, with the key file of the library's script (KTW_RMS_SCRIPT):
// writes the complete PDF to OUT and prints the issuer and template it was protected for.
#include <cstdio>
#include <fstream>

#include "platform/outside/rms/protected_document.h"
#include "platform/outside/rms/rms_script.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rms-open PROTECTED.pdf OUT.pdf (the key file comes from KTW_RMS_SCRIPT)\n");
    return 2;
  }
  std::string content, why;
  RmsSeal seal;
  if (!OpenProtectedDocument(argv[1], RmsScriptKeyFile(), content, seal, why)) {
    std::fprintf(stderr, "rms-open: %s\n", why.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "rms-open: %s cannot be written\n", argv[2]);
    return 1;
  }
  std::printf("issuer=%s template=%s\n", seal.issuer.c_str(), seal.templateName.c_str());
  return 0;
}
