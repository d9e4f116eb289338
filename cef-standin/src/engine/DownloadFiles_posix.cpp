/*
 * POSIX version of the staging scheme. create makes a mkstemp file in the target's directory,
 * write appends to it, commit closes it and renames it over the target, and discard or the
 * destructor unlinks whatever is left. moveIntoPlace tries one rename first and copies through a
 * StagingFile only when the rename crosses file systems.
 */
#include "engine/DownloadFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace cefstandin {

namespace {

// Reads errno, so call it before any other call that may change errno.
std::string errorText(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + strerror(errno);
}

}  // namespace

StagingFile::~StagingFile() {
  discard();
}

std::string StagingFile::create(const std::string& newTarget) {
  discard();
  if (newTarget.empty() || newTarget[0] != '/')
    return "download path is not absolute: " + newTarget;
  if (newTarget.back() == '/')
    return "download path names a directory: " + newTarget;
  const size_t slash = newTarget.rfind('/');
  // A hidden name beside the target; mkstemp opens it with O_EXCL, so nothing there is followed.
  std::string templ = newTarget.substr(0, slash + 1) + ".tavrel-download-XXXXXX";
  // mkstemp replaces the XXXXXX in place, so it needs a writable NUL-terminated copy; for
  // "/dl/a.bin" the template is "/dl/.tavrel-download-XXXXXX".
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0)
    return errorText("cannot create a file beside", newTarget);
  target = newTarget;
  path = name.data();
  handle = fd;
  return std::string();
}

std::string StagingFile::write(const void* data, size_t size) {
  if (handle < 0)
    return "no staging file";
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves past each partial write and retries
    // after a signal; a return of 0 counts as failure so the loop cannot spin without progress.
    const ssize_t n = ::write(static_cast<int>(handle), bytes, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return errorText("cannot write", path);
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return std::string();
}

std::string StagingFile::commit() {
  if (handle < 0)
    return "no staging file";
  std::string error;
  // A failed close skips the rename, so an existing target is left as it was.
  if (close(static_cast<int>(handle)) != 0)
    error = errorText("cannot close", path);
  handle = -1;
  if (error.empty() && rename(path.c_str(), target.c_str()) != 0)
    error = errorText("cannot move the download to", target);
  if (!error.empty()) {
    unlink(path.c_str());
  }
  path.clear();
  return error;
}

void StagingFile::discard() {
  if (handle >= 0) {
    close(static_cast<int>(handle));
    handle = -1;
  }
  if (!path.empty()) {
    unlink(path.c_str());
    path.clear();
  }
}

std::string moveIntoPlace(const std::string& from, const std::string& target) {
  if (target.empty() || target[0] != '/') {
    unlink(from.c_str());
    return "download path is not absolute: " + target;
  }
  if (rename(from.c_str(), target.c_str()) == 0)
    return std::string();
  // rename fails with EXDEV across file systems; any other failure ends here, and errno goes into
  // the message before unlink can change it.
  if (errno != EXDEV) {
    const std::string error = errorText("cannot move the download to", target);
    unlink(from.c_str());
    return error;
  }
  // Another file system: copy into a staging file beside the target, then rename that.
  const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    const std::string error = errorText("cannot open", from);
    unlink(from.c_str());
    return error;
  }
  StagingFile staging;
  std::string error = staging.create(target);
  // If create failed, error is already set and the loop never runs; a read of 0 (end of file) ends
  // it, and a read or write failure leaves error set.
  std::vector<char> chunk(256 * 1024);
  while (error.empty()) {
    const ssize_t n = read(in, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      error = errorText("cannot read", from);
    if (n <= 0)
      break;
    error = staging.write(chunk.data(), static_cast<size_t>(n));
  }
  close(in);
  // The source goes on success and on failure; on failure the staging object's destructor removes
  // the partial copy.
  unlink(from.c_str());
  if (!error.empty())
    return error;
  return staging.commit();
}

}  // namespace cefstandin
