/*
 * Answers true only when the variable holds exactly the one character 1.
 */
#include "core/runtime/vector_switch.h"

#include "platform/win32/process_api.h"

bool CoreScalarForced() {
  char setting[2] = {};
  return GetEnvironmentVariableA("KTW_FORCE_SCALAR", setting, sizeof setting) == 1 && setting[0] == '1';
}
