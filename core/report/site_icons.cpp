// Images of logger types, taken from the family code of the logger-type table so that the one
// table decides both.
#include "core/report/site_icons.h"

#include "core/engine/logger_types.h"

namespace tallorex {

int SiteIconIndex(int loggerType) {
  if (loggerType < 0 || loggerType > 255) return kUnknownLoggerImage;
  const LoggerTypeRecord* type = FindLoggerType(loggerType);
  // Record 0 of the table stands for codes it does not list; code 0 itself has no image either.
  if (!type || type->typeCode == 0) return kUnknownLoggerImage;
  return type->familyCode;
}

}  // namespace tallorex
