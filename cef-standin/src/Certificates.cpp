// Binary values, certificates and TLS state as CEF hands them to a request handler: plain data,
// fixed at creation.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "browser/BrowserTrust.h"
#include "include/cef_ssl_info.h"
#include "include/cef_values.h"

namespace cefstandin {
namespace {

// Thread safety: safe; never changes after creation.
class BinaryValueImpl : public CefBinaryValue {
 public:
  // The bytes are held by value, so later changes to the caller's buffer do not reach this object.
  explicit BinaryValueImpl(std::string bytes) : bytes(std::move(bytes)) {}

  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsSame(CefRefPtr<CefBinaryValue> that) override { return that.get() == this; }
  // The other value's bytes are read through GetData, so this works with any CefBinaryValue. A
  // null value or a different size returns false before anything is copied.
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override {
    if (!that || that->GetSize() != bytes.size())
      return false;
    std::string other(bytes.size(), '\0');
    that->GetData(&other[0], other.size(), 0);
    return other == bytes;
  }
  // Copy makes a new object with the same bytes; IsSame is then false and IsEqual true.
  CefRefPtr<CefBinaryValue> Copy() override { return new BinaryValueImpl(bytes); }
  const void* GetRawData() override { return bytes.data(); }
  size_t GetSize() override { return bytes.size(); }
  // The result is clamped to what remains after the offset. With 10 bytes and offset 4, a 100-byte
  // buffer receives 6 bytes and a 3-byte buffer receives 3. An offset of 10 or more, or a null
  // buffer, gives 0.
  size_t GetData(void* buffer, size_t bufferSize, size_t dataOffset) override {
    if (!buffer || dataOffset >= bytes.size())
      return 0;
    const size_t count = std::min(bufferSize, bytes.size() - dataOffset);
    bytes.copy(static_cast<char*>(buffer), count, dataOffset);
    return count;
  }

 private:
  const std::string bytes;
  IMPLEMENT_REFCOUNTING(BinaryValueImpl);
};

// A name known by its common name and display form only.
class PrincipalImpl : public CefX509CertPrincipal {
 public:
  PrincipalImpl(std::string commonName, std::string displayName)
      : commonName(std::move(commonName)), displayName(std::move(displayName)) {}

  // When the display name is empty, the common name stands in for it.
  CefString GetDisplayName() override {
    return CefString(displayName.empty() ? commonName : displayName);
  }
  CefString GetCommonName() override { return CefString(commonName); }
  // Only the two names are known, so every other part is empty.
  CefString GetLocalityName() override { return CefString(); }
  CefString GetStateOrProvinceName() override { return CefString(); }
  CefString GetCountryName() override { return CefString(); }
  void GetOrganizationNames(std::vector<CefString>& names) override { names.clear(); }
  void GetOrganizationUnitNames(std::vector<CefString>& names) override { names.clear(); }

 private:
  const std::string commonName;
  const std::string displayName;
  IMPLEMENT_REFCOUNTING(PrincipalImpl);
};

class CertificateImpl : public CefX509Certificate {
 public:
  explicit CertificateImpl(CertificateFacts facts) : facts(std::move(facts)) {}

  // Each call builds a fresh principal from the stored facts.
  CefRefPtr<CefX509CertPrincipal> GetSubject() override {
    return new PrincipalImpl(facts.subjectCommonName, facts.subjectDisplayName);
  }
  CefRefPtr<CefX509CertPrincipal> GetIssuer() override {
    return new PrincipalImpl(facts.issuerCommonName, facts.issuerDisplayName);
  }
  // Only the leaf's DER encoding is offered; the serial number, PEM forms and issuer chain are
  // always absent.
  CefRefPtr<CefBinaryValue> GetSerialNumber() override { return nullptr; }
  // facts.validStart is used as the raw cef_basetime_t value without conversion.
  CefBaseTime GetValidStart() override { return cef_basetime_t{facts.validStart}; }
  CefBaseTime GetValidExpiry() override { return cef_basetime_t{facts.validExpiry}; }
  // Empty DER bytes yield null rather than an empty binary value.
  CefRefPtr<CefBinaryValue> GetDEREncoded() override {
    return facts.der.empty() ? nullptr : new BinaryValueImpl(facts.der);
  }
  CefRefPtr<CefBinaryValue> GetPEMEncoded() override { return nullptr; }
  size_t GetIssuerChainSize() override { return 0; }
  void GetDEREncodedIssuerChain(IssuerChainBinaryList& chain) override { chain.clear(); }
  void GetPEMEncodedIssuerChain(IssuerChainBinaryList& chain) override { chain.clear(); }

 private:
  const CertificateFacts facts;
  IMPLEMENT_REFCOUNTING(CertificateImpl);
};

class SSLInfoImpl : public CefSSLInfo {
 public:
  // The certificate is built once here, so every GetX509Certificate call returns the same object.
  explicit SSLInfoImpl(const CertificateFacts& facts)
      : status(static_cast<cef_cert_status_t>(facts.certStatus)),
        certificate(new CertificateImpl(facts)) {}

  cef_cert_status_t GetCertStatus() override { return status; }
  CefRefPtr<CefX509Certificate> GetX509Certificate() override { return certificate; }

 private:
  const cef_cert_status_t status;
  const CefRefPtr<CefX509Certificate> certificate;
  IMPLEMENT_REFCOUNTING(SSLInfoImpl);
};

}  // namespace

CefRefPtr<CefSSLInfo> makeSslInfo(const CertificateFacts& facts) {
  return new SSLInfoImpl(facts);
}

}  // namespace cefstandin

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t dataSize) {
  // Null data gives an empty value whatever dataSize is; otherwise dataSize bytes are copied from
  // data.
  return new cefstandin::BinaryValueImpl(
      data ? std::string(static_cast<const char*>(data), dataSize) : std::string());
}

bool CefIsCertStatusError(cef_cert_status_t status) {
  // Bits 16 and up are informational (EV, revocation checking, SHA-1 present, CT).
  return (status & 0xFFFF) != 0;
}
