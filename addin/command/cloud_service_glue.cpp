#include "addin/command/cloud_service_glue.h"

#include <atomic>

#include "cloud/service_state.h"

namespace {

std::u16string ToText(const CQV_WideString& text) {
  return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

// The process-wide service of the glue.
class COstrelServiceGlue final : public ICloudServiceGlue {
 public:
  void Prepare(bool signInRequired) override { OstrelPDFService::Prepare(signInRequired); }
  void SetEnvironment(const std::u16string& productName, const std::u16string& languageShortName,
                      const std::u16string& version, const int32_t* appType) override {
    OstrelPDFService::SetEnvironment(productName.c_str(), languageShortName.c_str(), version.c_str(),
                                     appType);
  }
  void StartService() override { OstrelPDFService::StartService(); }
  int WaitServiceStart(const int32_t* waitValue) override {
    return OstrelPDFService::WaitServiceStart(waitValue);
  }
  int WaitLoginFinish(const int32_t* timeoutMs) override {
    return OstrelPDFService::WaitLoginFinish(timeoutMs);
  }
  void InitLoginSDK() override { OstrelPDFService::InitLoginSDK(); }
  LoginUserInfo GetLoginUserInfo() override { return ::GetLoginUserInfo(); }
  int ShowLoginDialog(OpenInBrowserFunc openUrl, HWND parent) override {
    return OstrelPDFService::ShowLoginDialog(openUrl, parent);
  }
  void Logout() override { OstrelPDFService::Logout(); }
  std::u16string GetDocHomePageUrl(const std::u16string& docId, int flag) override {
    return ToText(OstrelPDFService::GetDocHomePageUrl(docId.c_str(), flag));
  }
  std::u16string GetMessageCenterUrl() override { return ToText(OstrelPDFService::GetMessageCenterUrl()); }
  void StopCloudServiceGlue() override { ::StopCloudServiceGlue(); }
  void DeleteCloudServiceLocks() override { ::DeleteCloudServiceLocks(); }
};

COstrelServiceGlue g_serviceGlue;
std::atomic<ICloudServiceGlue*> g_glue{nullptr};

}  // namespace

ICloudServiceGlue* GetCloudServiceGlue() {
  ICloudServiceGlue* glue = g_glue.load();
  return glue ? glue : &g_serviceGlue;
}

void SetCloudServiceGlue(ICloudServiceGlue* glue) {
  g_glue.store(glue);
}
