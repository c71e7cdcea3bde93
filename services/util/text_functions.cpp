#include "services/util/text_functions.h"

#include "platform/win32/system_time.h"

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int64_t SecondsOf(const SYSTEMTIME& time) {
  return DaysFromCivil(time.wYear, time.wMonth, time.wDay) * 86400 + time.wHour * 3600 + time.wMinute * 60 +
         time.wSecond;
}

}  // namespace

void XmlEscape(const WCHAR* text, int32_t length, CQV_WideString& output) {
  CQV_WideString result;
  if (text) {
    if (length < 0) {
      length = 0;
      while (text[length]) ++length;
    }
    result.Reserve(length);
    for (int32_t i = 0; i < length; ++i) {
      switch (text[i]) {
        case u'"':
          result += u"&quot;";
          break;
        case u'<':
          result += u"&lt;";
          break;
        case u'&':
          result += u"&amp;";
          break;
        case u'>':
          result += u"&gt;";
          break;
        case u'\'':
          result += u"&apos;";
          break;
        default:
          result += text[i];
          break;
      }
    }
  }
  output = result;
}

CQV_ByteString MakePdfDateString(bool withOffset) {
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  CQV_ByteString date;
  if (!withOffset) {
    date.Format("D:%4d%02d%02d%02d%02d%02dZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute,
                utc.wSecond);
    return date;
  }
  SYSTEMTIME local;
  GetLocalTime(&local);
  // The two clock reads may fall on either side of a second; zone offsets are whole minutes.
  const int64_t difference = SecondsOf(local) - SecondsOf(utc);
  const int64_t minutes = (difference >= 0 ? difference + 30 : difference - 30) / 60;
  const char sign = minutes > 0 ? '+' : (minutes < 0 ? '-' : 'Z');
  const int64_t magnitude = minutes < 0 ? -minutes : minutes;
  date.Format("D:%4d%02d%02d%02d%02d%02d%c%02d'%02d'", local.wYear, local.wMonth, local.wDay, local.wHour,
              local.wMinute, local.wSecond, sign, static_cast<int>(magnitude / 60),
              static_cast<int>(magnitude % 60));
  return date;
}

int32_t ReverseFindChar(const CQV_WideString& text, WCHAR character) {
  for (int32_t i = text.GetLength() - 1; i >= 0; --i) {
    if (text.GetAt(i) == character) return i;
  }
  return -1;
}

CQV_WideString& GetSharedScratchString() {
  static CQV_WideString text;
  return text;
}
