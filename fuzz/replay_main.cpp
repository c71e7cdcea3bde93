// Runs a fuzz target over its corpus and its kept crash inputs, so both are replayed by ctest in
// the ordinary (sanitized) build.
//
//   <target>_replay <corpus folder> [<kept inputs folder>...]
//
// The corpus must exist and hold at least one input: a replay that reads nothing would pass
// without testing anything. A kept-inputs folder may be missing (no crash kept yet for the
// target) but, when present, must not be empty.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The number of inputs replayed from folder, or -1 after a message.
long ReplayFolder(const char* folder, bool required) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    if (!required) {
      std::printf("%s: absent, nothing kept\n", folder);
      return 0;
    }
    std::fprintf(stderr, "replay: the corpus folder %s does not exist\n", folder);
    return -1;
  }
  long count = 0;
  std::filesystem::recursive_directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "replay: cannot read %s\n", it->path().c_str());
      return -1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++count;
  }
  if (error) {
    std::fprintf(stderr, "replay: cannot list %s: %s\n", folder, error.message().c_str());
    return -1;
  }
  if (count == 0) {
    std::fprintf(stderr, "replay: %s holds no inputs\n", folder);
    return -1;
  }
  std::printf("%s: replayed %ld inputs\n", folder, count);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <corpus folder> [<kept inputs folder>...]\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    if (ReplayFolder(argv[i], i == 1) < 0) return 1;
  return 0;
}
