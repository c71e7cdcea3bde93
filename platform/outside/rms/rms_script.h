// The script the stand-in rights-management library and rms-open follow: the JSON file named by
// KTW_RMS_SCRIPT, read again at every call; an absent or unreadable one reads as empty.
#pragma once

#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

inline Json::Value ReadRmsScript() {
  const char* path = std::getenv("KTW_RMS_SCRIPT");
  Json::Value parsed(Json::objectValue);
  if (!path || !*path) return parsed;
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) || !parsed.isObject())
    return Json::Value(Json::objectValue);
  return parsed;
}

inline std::string RmsScriptKeyFile() {
  const Json::Value script = ReadRmsScript();
  return script["keyFile"].isString() ? script["keyFile"].asString() : std::string();
}
