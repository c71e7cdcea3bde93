// The module's logger and the folder its files live in.
#pragma once

#include <string>

#include "services/logging/simple_log.h"

// Null when logging is off; every trace first tests it:
//   if (g_pModuleLog) g_pModuleLog->Debug(SimpleLog::FormatLogText(u"CExcelAddin::OnConnection"));
extern SimpleLog::ISimpleLog* g_pModuleLog;

namespace SimpleLog {

// The user's application-data folder followed by "\Varne Software", "\Varne PDF Rivider" and
// "\Rivider-Log". With create set, each folder of the chain that is missing is made (a failure
// is ignored). Empty when the application-data folder is unknown.
std::u16string GetLogFolder(bool create);

}  // namespace SimpleLog
