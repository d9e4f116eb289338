// What the browser core tells a host about a login request and a certificate that did not verify.
#ifndef TAVREL_NATIVE_SHARED_TRUSTFACTS_H_
#define TAVREL_NATIVE_SHARED_TRUSTFACTS_H_

#include <cstdint>
#include <string>

#include "include/cef_base.h"

namespace tavrel {

// A server's or proxy's request for a login (CefRequestHandler::GetAuthCredentials). Plain value.
struct AuthRequest {
  CefString originUrl;
  bool isProxy = false;
  CefString host;
  int port = 0;
  CefString realm;   // from the server: outside input
  CefString scheme;  // "basic", "digest", ...
};

// The parts of a certificate a person checks before trusting it. Plain value. Names are the
// display names CEF gives (empty when unknown); times are Unix milliseconds (0 unknown); the
// fingerprint is the SHA-256 of the DER encoding as 64 lower-case hex digits (empty when the
// runtime gave no encoding).
struct CertificateSummary {
  CefString subject;
  CefString issuer;
  int64_t validFromMillis = 0;
  int64_t validUntilMillis = 0;
  std::string sha256;
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_TRUSTFACTS_H_
