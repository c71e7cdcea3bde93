// The script the stand-in rights-management library and rms-open follow: the JSON file named by
// KTW_RMS_SCRIPT, read again at every call; an absent or unreadable one reads as empty.
#pragma once

#include <string>

#include "platform/outside/cloud_script.h"

inline Json::Value ReadRmsScript() {
  return KtwReadJsonScript("KTW_RMS_SCRIPT");
}

inline std::string RmsScriptKeyFile() {
  const Json::Value script = ReadRmsScript();
  return script["keyFile"].isString() ? script["keyFile"].asString() : std::string();
}
