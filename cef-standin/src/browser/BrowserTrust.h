// The TLS state CEF gives a request handler for a certificate error.
#ifndef TAVREL_STANDIN_BROWSER_BROWSERTRUST_H_
#define TAVREL_STANDIN_BROWSER_BROWSERTRUST_H_

#include "engine/TrustQuestions.h"
#include "include/cef_ssl_info.h"

namespace cefstandin {

// A CefSSLInfo whose certificate shows `facts` (Certificates.cpp).
CefRefPtr<CefSSLInfo> makeSslInfo(const CertificateFacts& facts);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_BROWSER_BROWSERTRUST_H_
