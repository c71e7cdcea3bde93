// A rights-management library for the settings command's tests: it reports the rights service
// as usable unless KTW_TEST_RMS_UNUSABLE is set.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int CheckRMSIsAvailable(const char16_t*, int, void*, int) {
  return std::getenv("KTW_TEST_RMS_UNUSABLE") ? 0 : 1;
}
