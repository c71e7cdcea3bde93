#include "tests/services/settings/settings_test_support.h"

// One machine for the whole program.
::testing::Environment* const kMachine = ::testing::AddGlobalTestEnvironment(new settings_test::Machine);
