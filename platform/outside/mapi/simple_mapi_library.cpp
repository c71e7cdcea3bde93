// Stand-in of Simple MAPI's MAPISendMail: instead of opening the mail client's window, the
// message is put into the outbox folder (KTW_MAPI_OUTBOX, else "Outbox" in the local
// application-data folder) as one RFC 5322 file per message, "<time>-<process>-<n>.eml", with
// each attachment base64-encoded in a multipart/mixed body. The file appears whole or not at
// all. An attachment must be a regular file of at most 64 MiB.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/outside/stand_in_crypto.h"
#include "platform/outside/stand_in_system.h"
#include "platform/win32/code_page_api.h"
#include "platform/win32/simple_mapi.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace {

std::atomic<unsigned> g_Sequence{0};

std::string AnsiToUtf8(const char* text) {
  if (!text || !*text) return std::string();
  int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (units <= 0) return std::string();
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), units);
  wide.resize(static_cast<size_t>(units - 1));
  return KtwUtf16ToUtf8(wide);
}

std::string OutboxFolder() {
  if (std::string folder = KtwStandInSetting("KTW_MAPI_OUTBOX"); !folder.empty()) return folder;
  WCHAR local[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, local, CSIDL_LOCAL_APPDATA, TRUE)) return std::string();
  return KtwNativePath(local) + "/Outbox";
}

// A header parameter value: quoted when plain ASCII, else in the RFC 2231 form.
std::string FileNameParameter(const char* name, const std::string& value) {
  bool plain = true;
  for (unsigned char c : value) plain = plain && c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (plain) return std::string(name) + "=\"" + value + "\"";
  std::string encoded = std::string(name) + "*=utf-8''";
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      encoded.push_back(static_cast<char>(c));
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return encoded;
}

std::string Base64Lines(const std::string& bytes) {
  std::string lines;
  // 57 input bytes give one 76-character line, the longest a MIME body line may be.
  for (size_t at = 0; at < bytes.size(); at += 57) {
    const size_t length = std::min<size_t>(57, bytes.size() - at);
    lines += KtwStandInBase64(reinterpret_cast<const unsigned char*>(bytes.data()) + at, length);
    lines += "\r\n";
  }
  return lines;
}

// The largest attachment taken. The whole message is built in memory, and mail services refuse
// far smaller ones anyway.
constexpr int64_t kMaxAttachmentBytes = 64 << 20;
constexpr size_t kReadPiece = 1 << 20;

// The bytes of a regular file of at most kMaxAttachmentBytes, read in pieces; anything else (a
// folder, a device, a pipe, a file that grows past the limit while it is read) is refused.
ULONG ReadAttachment(const std::string& path, std::string& bytes) {
#ifdef _WIN32
  // Windows opens no pipe or device by a file's name without saying so, and the type is checked
  // before the file is read.
  std::error_code error;
  const std::filesystem::path file = KtwStandInPath(path);
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error || !std::filesystem::exists(status)) return MAPI_E_ATTACHMENT_NOT_FOUND;
  if (!std::filesystem::is_regular_file(status)) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
  std::ifstream in(file, std::ios::binary);
  if (!in) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
  bytes.clear();
  std::vector<char> piece(kReadPiece);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const size_t got = static_cast<size_t>(in.gcount());
    if (bytes.size() + got > static_cast<size_t>(kMaxAttachmentBytes)) return MAPI_E_ATTACHMENT_OPEN_FAILURE;
    bytes.append(piece.data(), got);
  }
  return in.bad() ? MAPI_E_ATTACHMENT_OPEN_FAILURE : SUCCESS_SUCCESS;
#else
  // Not blocking: opening a pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return MAPI_E_ATTACHMENT_NOT_FOUND;
  struct stat info;
  ULONG result = SUCCESS_SUCCESS;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxAttachmentBytes) {
    result = MAPI_E_ATTACHMENT_OPEN_FAILURE;
  } else {
    bytes.clear();
    bytes.reserve(static_cast<size_t>(info.st_size));
    std::vector<char> piece(kReadPiece);
    for (;;) {
      const ssize_t got = ::read(fd, piece.data(), piece.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || bytes.size() + static_cast<size_t>(got) > static_cast<size_t>(kMaxAttachmentBytes)) {
        result = MAPI_E_ATTACHMENT_OPEN_FAILURE;
        break;
      }
      if (got == 0) break;
      bytes.append(piece.data(), static_cast<size_t>(got));
    }
  }
  ::close(fd);
  return result;
#endif
}

std::string DateHeader() {
  time_t now = ::time(nullptr);
  tm parts;
#ifdef _WIN32
  ::gmtime_s(&parts, &now);
#else
  ::gmtime_r(&now, &parts);
#endif
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts);
  return text;
}

ULONG SendMail(const MapiMessage* message) {
  const std::string boundary =
      "ktw-boundary-" + std::to_string(KtwStandInProcessId()) + "-" + std::to_string(g_Sequence.load());
  std::ostringstream mail;
  mail << "Date: " << DateHeader() << "\r\n"
       << "From: Mail stand-in <user@localhost>\r\n"
       << "Message-ID: <" << ::time(nullptr) << "." << KtwStandInProcessId() << "." << g_Sequence.load()
       << "@localhost>\r\n";
  if (message->lpszSubject && *message->lpszSubject)
    mail << "Subject: " << AnsiToUtf8(message->lpszSubject) << "\r\n";
  for (ULONG i = 0; i < message->nRecipCount && message->lpRecips; ++i) {
    const MapiRecipDesc& recipient = message->lpRecips[i];
    if (recipient.lpszAddress) mail << "To: " << AnsiToUtf8(recipient.lpszAddress) << "\r\n";
  }
  mail << "MIME-Version: 1.0\r\n"
       << "Content-Type: multipart/mixed; boundary=\"" << boundary << "\"\r\n\r\n"
       << "--" << boundary << "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       << AnsiToUtf8(message->lpszNoteText) << "\r\n";
  for (ULONG i = 0; i < message->nFileCount && message->lpFiles; ++i) {
    const MapiFileDesc& file = message->lpFiles[i];
    const std::string path = KtwNativePath(KtwUtf8ToUtf16(AnsiToUtf8(file.lpszPathName)));
    if (path.empty()) return MAPI_E_ATTACHMENT_NOT_FOUND;
    std::string bytes;
    if (const ULONG read = ReadAttachment(path, bytes); read != SUCCESS_SUCCESS) return read;
    std::string name = AnsiToUtf8(file.lpszFileName);
    if (name.empty()) name = path.substr(path.rfind('/') + 1);
    mail << "--" << boundary << "\r\nContent-Type: application/pdf; " << FileNameParameter("name", name)
         << "\r\n"
         << "Content-Disposition: attachment; " << FileNameParameter("filename", name) << "\r\n"
         << "Content-Transfer-Encoding: base64\r\n\r\n"
         << Base64Lines(bytes);
  }
  mail << "--" << boundary << "--\r\n";

  const std::string folder = OutboxFolder();
  if (folder.empty()) return MAPI_E_FAILURE;
  KtwStandInMakeFolder(folder);
  const std::string base = folder + "/" + std::to_string(::time(nullptr)) + "-" +
                           std::to_string(KtwStandInProcessId()) + "-" + std::to_string(g_Sequence++);
  {
    // A new file only: whatever already has that name (a link among them) is left alone.
    FILE* file = KtwStandInCreateNew(base + ".part");
    if (!file) return MAPI_E_FAILURE;
    const std::string bytes = mail.str();
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
      KtwStandInRemove(base + ".part");
      return MAPI_E_FAILURE;
    }
  }
  if (!KtwStandInReplace(base + ".part", base + ".eml")) {
    KtwStandInRemove(base + ".part");
    return MAPI_E_FAILURE;
  }
  return SUCCESS_SUCCESS;
}

}  // namespace

KTW_STAND_IN_EXPORT ULONG MAPISendMail(LHANDLE, ULONG_PTR, MapiMessage* message, FLAGS, ULONG) {
  if (!message) return MAPI_E_FAILURE;
  // Nothing may escape to the caller, which is C.
  try {
    return SendMail(message);
  } catch (...) {
    return MAPI_E_FAILURE;
  }
}
