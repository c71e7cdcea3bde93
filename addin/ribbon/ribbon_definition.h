// The add-in's ribbon: the control table, the conditions under which its groups and the RMS
// button appear, and the XML that GetCustomUI hands to Excel.
#pragma once

#include <cstdint>
#include <string>

struct RibbonConditions {
  // The home-page and sign-in groups: the cloud service's library is installed, the service is
  // not switched off, the UI language is one it is offered in, and the printer profile does not
  // switch it off.
  bool cloudGroups = false;
  // Not in FIPS mode, and both rights-management libraries installed.
  bool rmsButton = false;
  // The installed package or the UI language is Simplified Chinese, and the edition is not
  // Enterprise.
  bool specialFeatures = false;
  // Fills the "%s" of the sign-in button's supertip.
  std::u16string productName;
};

// Reads the conditions from the installation, the registry, the policies, the UI language and
// the printer profile, as they are now.
RibbonConditions ReadRibbonConditions();

// The ribbon XML (UTF-16) for the host's major version.
std::u16string BuildRibbonXml(int32_t hostVersion, const RibbonConditions& conditions);
