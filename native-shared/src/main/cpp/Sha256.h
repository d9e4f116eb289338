// SHA-256 (FIPS 180-4) for certificate fingerprints; a pure function, any thread.
#ifndef TAVREL_NATIVE_SHARED_SHA256_H_
#define TAVREL_NATIVE_SHARED_SHA256_H_

#include <cstddef>
#include <string>

namespace tavrel {

// The digest of `size` bytes at `data` as 64 lower-case hex digits.
std::string sha256Hex(const void* data, size_t size);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_SHARED_SHA256_H_
