// What the command base asks of the cloud document service glue: set-up and sign-in of the
// service, the signed-in user, home-page addresses and shut-down. The command base reaches the
// glue only through this interface, so that its sign-in road can be driven with a scripted
// service; by default it is the process-wide service of the glue itself.
#pragma once

#include <cstdint>
#include <string>

#include "platform/outside/service_exports.h"

class ICloudServiceGlue {
 public:
  virtual ~ICloudServiceGlue() = default;
  // Stores the flag and resets the service and sign-in state.
  virtual void Prepare(bool signInRequired) = 0;
  virtual void SetEnvironment(const std::u16string& productName, const std::u16string& languageShortName,
                              const std::u16string& version, const int32_t* appType) = 0;
  // Starts the service and its sign-in check on the glue's own thread.
  virtual void StartService() = 0;
  // 1 running, 0 start failed, -2 never started, -1 otherwise.
  virtual int WaitServiceStart(const int32_t* waitValue) = 0;
  // 1 signed in (or no sign-in needed), 0 not signed in, -1 still open after the time-out.
  virtual int WaitLoginFinish(const int32_t* timeoutMs) = 0;
  // Creates the login module so that a stored sign-in can complete.
  virtual void InitLoginSDK() = 0;
  virtual LoginUserInfo GetLoginUserInfo() = 0;
  // The sign-in library's dialog: 0 when it was accepted (the sign-in then finishes in the
  // background, WaitLoginFinish tells), non-zero when it was refused.
  virtual int ShowLoginDialog(OpenInBrowserFunc openUrl, HWND parent) = 0;
  // Signs the user out of the service; the outcome is not reported.
  virtual void Logout() = 0;
  virtual std::u16string GetDocHomePageUrl(const std::u16string& docId, int flag) = 0;
  virtual std::u16string GetMessageCenterUrl() = 0;
  // Ends the glue's thread and frees its objects; called once at disconnect.
  virtual void StopCloudServiceGlue() = 0;
  // Deletes the glue's locks once; a second call does nothing.
  virtual void DeleteCloudServiceLocks() = 0;
};

// Never null: the glue installed last, or the process-wide service.
ICloudServiceGlue* GetCloudServiceGlue();
// Installs the glue the command base talks to (not owned); null puts the service back.
void SetCloudServiceGlue(ICloudServiceGlue* glue);
