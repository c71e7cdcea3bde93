// The script both cloud stand-in libraries follow: a JSON file named by the environment setting
// KTW_CLOUD_SCRIPT, read again at every call so a test can change the answers between calls.
// Without a script the defaults hold (service ready, nobody signed in).
#pragma once

#include <json/json.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/outside/stand_in_system.h"

// A stand-in's JSON script: the file the environment setting names, an empty object when it is
// unset, unreadable or no JSON object.
inline Json::Value KtwReadJsonScript(const char* setting) {
  Json::Value script(Json::objectValue);
  const std::string path = KtwStandInSetting(setting);
  if (path.empty()) return script;
  std::ifstream in(KtwStandInPath(path), std::ios::binary);
  if (!in) return script;
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value parsed;
  std::string errors;
  if (reader->parse(text.data(), text.data() + text.size(), &parsed, &errors) && parsed.isObject())
    return parsed;
  return script;
}

inline Json::Value KtwReadCloudScript() {
  return KtwReadJsonScript("KTW_CLOUD_SCRIPT");
}

inline int KtwScriptInt(const Json::Value& script, const char* name, int fallback) {
  const Json::Value& value = script[name];
  return value.isInt() ? value.asInt() : fallback;
}

inline std::string KtwScriptText(const Json::Value& script, const char* name, const char* fallback) {
  const Json::Value& value = script[name];
  return value.isString() ? value.asString() : std::string(fallback);
}

inline std::u16string KtwWidenUtf8(const std::string& text) {
  // The script's texts are ASCII or UTF-8 within the basic plane.
  std::u16string wide;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char16_t unit = c;
    if (c >= 0xE0 && i + 2 < text.size()) {
      unit = static_cast<char16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F));
      i += 3;
    } else if (c >= 0xC0 && i + 1 < text.size()) {
      unit = static_cast<char16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F));
      i += 2;
    } else {
      ++i;
    }
    wide.push_back(unit);
  }
  return wide;
}
