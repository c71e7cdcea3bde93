// The three WinINet handles of one request (session, connection, request), closed in the
// reverse order of opening whenever the request's function returns, so no early return leaks one.
#pragma once

#include "platform/win32/wininet.h"

struct InternetHandles {
  HINTERNET root = nullptr, connection = nullptr, request = nullptr;
  InternetHandles() = default;
  InternetHandles(const InternetHandles&) = delete;
  InternetHandles& operator=(const InternetHandles&) = delete;
  ~InternetHandles() {
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (root) InternetCloseHandle(root);
  }
};
