// Chromium's network error names (as DevTools reports them, "net::ERR_NAME_NOT_RESOLVED") mapped to
// cef_errorcode_t numbers.
#ifndef TAVREL_STANDIN_CHROMIUM_NETERRORS_H_
#define TAVREL_STANDIN_CHROMIUM_NETERRORS_H_

#include <string>

#include "include/internal/cef_types.h"

namespace cefstandin {

// The code of `errorText` ("net::ERR_X" or "ERR_X"); ERR_FAILED for a name it does not know.
cef_errorcode_t netErrorCode(const std::string& errorText);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_NETERRORS_H_
