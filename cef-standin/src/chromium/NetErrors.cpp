/*
 * Maps the network error text Chromium reports to CEF error codes. netErrorCode strips an optional
 * "net::" prefix, requires "ERR_", and searches kNetErrors linearly for the remaining name.
 * Anything it cannot match becomes ERR_FAILED. The table is the only data and is read-only, so
 * calls share no state.
 */
#include "chromium/NetErrors.h"

#include <cstring>

namespace cefstandin {

namespace {

// The name is stored without its "ERR_" prefix and the code is negative; netErrorCode casts the
// code straight to cef_errorcode_t.
struct NetError {
  const char* name;
  int code;
};

// Chromium's numbering (net/base/net_error_list.h) of the errors a page load commonly reports.
constexpr NetError kNetErrors[] = {
    {"IO_PENDING", -1},
    {"FAILED", -2},
    {"ABORTED", -3},
    {"INVALID_ARGUMENT", -4},
    {"INVALID_HANDLE", -5},
    {"FILE_NOT_FOUND", -6},
    {"TIMED_OUT", -7},
    {"FILE_TOO_BIG", -8},
    {"UNEXPECTED", -9},
    {"ACCESS_DENIED", -10},
    {"NOT_IMPLEMENTED", -11},
    {"INSUFFICIENT_RESOURCES", -12},
    {"OUT_OF_MEMORY", -13},
    {"BLOCKED_BY_CLIENT", -20},
    {"NETWORK_CHANGED", -21},
    {"BLOCKED_BY_ADMINISTRATOR", -22},
    {"BLOCKED_BY_RESPONSE", -27},
    {"CONNECTION_CLOSED", -100},
    {"CONNECTION_RESET", -101},
    {"CONNECTION_REFUSED", -102},
    {"CONNECTION_ABORTED", -103},
    {"CONNECTION_FAILED", -104},
    {"NAME_NOT_RESOLVED", -105},
    {"INTERNET_DISCONNECTED", -106},
    {"SSL_PROTOCOL_ERROR", -107},
    {"ADDRESS_INVALID", -108},
    {"ADDRESS_UNREACHABLE", -109},
    {"TUNNEL_CONNECTION_FAILED", -111},
    {"SSL_VERSION_OR_CIPHER_MISMATCH", -113},
    {"CONNECTION_TIMED_OUT", -118},
    {"NAME_RESOLUTION_FAILED", -137},
    {"CERT_COMMON_NAME_INVALID", -200},
    {"CERT_DATE_INVALID", -201},
    {"CERT_AUTHORITY_INVALID", -202},
    {"CERT_CONTAINS_ERRORS", -203},
    {"CERT_NO_REVOCATION_MECHANISM", -204},
    {"CERT_UNABLE_TO_CHECK_REVOCATION", -205},
    {"CERT_REVOKED", -206},
    {"CERT_INVALID", -207},
    {"CERT_WEAK_SIGNATURE_ALGORITHM", -208},
    {"CERT_NON_UNIQUE_NAME", -210},
    {"CERT_WEAK_KEY", -211},
    {"CERT_NAME_CONSTRAINT_VIOLATION", -212},
    {"CERT_VALIDITY_TOO_LONG", -213},
    {"CERTIFICATE_TRANSPARENCY_REQUIRED", -214},
    {"INVALID_URL", -300},
    {"DISALLOWED_URL_SCHEME", -301},
    {"UNKNOWN_URL_SCHEME", -302},
    {"TOO_MANY_REDIRECTS", -310},
    {"UNSAFE_PORT", -312},
    {"INVALID_RESPONSE", -320},
    {"EMPTY_RESPONSE", -324},
    {"CACHE_MISS", -400},
};

}  // namespace

cef_errorcode_t netErrorCode(const std::string& errorText) {
  std::string name = errorText;
  // compare with a count past the end compares only the characters that exist, so a string shorter
  // than five characters differs and is kept whole.
  if (name.compare(0, 5, "net::") == 0)
    name.erase(0, 5);
  // Matching is case-sensitive, so "err_timed_out" or an empty string returns ERR_FAILED.
  if (name.compare(0, 4, "ERR_") != 0)
    return ERR_FAILED;
  name.erase(0, 4);
  // For example, "net::ERR_NAME_NOT_RESOLVED" becomes "NAME_NOT_RESOLVED", which matches the entry
  // holding -105.
  for (const NetError& error : kNetErrors) {
    if (name == error.name)
      return static_cast<cef_errorcode_t>(error.code);
  }
  // A well-formed name with no entry, such as "ERR_X", also gives ERR_FAILED, so callers cannot
  // tell it apart from a reported "ERR_FAILED".
  return ERR_FAILED;
}

}  // namespace cefstandin
