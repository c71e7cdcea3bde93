// The add-in's own web requests (usage statistics and add-on actions) and the settings they
// and the other web commands read: service addresses and the statistics key live in the user's
// settings key, each with a built-in default.
#pragma once

#include <string>

#include "platform/win32/types.h"

// HKCU key of the web settings; the values are strings.
extern const WCHAR kWebSettingsKey[];

// The value of a web setting, or the default when it is absent or empty.
std::u16string GetWebSetting(const WCHAR* name, const WCHAR* fallback);

// HMAC-MD5 (RFC 2104) of the bytes with the key, as 32 lower-case hexadecimal digits.
std::string HmacMd5Hex(const std::string& data, const std::string& key);

// The statistics query from "id=" to the token; officeMajor 12/14/15/16 names the year.
struct StatisticsQueryInput {
  std::string identity;  // adapter list, UUID or "UnknownMAC"
  int officeMajor = 14;
  std::string osName;
  bool x64 = true;
  std::string controlId;
  uint32_t time = 0;
};
std::string BuildStatisticsQuery(const StatisticsQueryInput& input, const std::string& key);
std::string GetOsName();

// The JSON body of an add-on action: an array holding one "$"-joined record.
std::string BuildAddonActionBody(const std::string& actionId, const std::string& localTime,
                                 const std::string& macs, const std::string& uuid,
                                 const std::string& version);
std::string GetMachineUuid();

// Both consume their argument and return after at most the requests' connect and receive waits.
void SendUsageStatistics(std::u16string& controlId);
void PostAddonAction(std::string& actionId);

// The bound of each connect and each receive wait of these requests.
constexpr DWORD kWebRequestTimeoutMs = 5000;
