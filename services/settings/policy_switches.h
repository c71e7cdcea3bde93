// The feature switches that group policy can override (the store of group_policy_data.h); the
// plain registry switches are in services/util/feature_switches.h. A policy counts when its
// "Mode" text is exactly "1".
#pragma once

#include <cstdint>

// 0 when the cloud service is off (IsOPDFDisabled), when policy disableOstrelPDF or
// AutoConvertOstrelPDF is set, or for a product without a user key; else the user's
// AutoConvertOstrelPDF value (default 0).
int IsAutoConvertOPDF(int32_t appType);
// 0 when IsAutoConvertOPDF is, when policy OfficeAutoConvertOstrelPDF is set, or for a product
// without a user key; else the user's OfficeAutoConvertOstrelPDF value (default 0).
int IsOfficeAutoConvertOPDF(int32_t appType);
// Policy GPOAppendMode of CorvanePDF when present (1 for "1", 0 for any other text); else the
// user's AppendMode value (default 0).
int GetAppendMode();
