/*
 * Makes and removes the private Chromium profile directories. mkdtemp gives a fresh directory,
 * readable only by its owner, under TMPDIR or /tmp. nftw deletes a tree without following links,
 * and profile removal retries while late writers may still be adding files.
 */
#include "chromium/ProfileDirectory.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "chromium/ProcessSupport.h"

namespace cefstandin {

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path) == 0 ? 0 : errno;
}

}  // namespace

std::string makePrivateDirectory(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
  std::vector<char> buffer(path.begin(), path.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data()))
    throw std::runtime_error("cannot create " + path + ": " + systemError(errno));
  return buffer.data();
}

bool removeDirectoryTree(const std::string& path, std::string& error) {
  // FTW_DEPTH removes entries before their directory. A positive result is the errno removeEntry
  // stopped on; -1 means nftw itself failed and set errno.
  int result = ::nftw(path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  if (result == 0)
    return true;
  error = "cannot remove " + path + ": " + systemError(result > 0 ? result : errno);
  return false;
}

bool removeProfileDirectory(const std::string& path, std::string& error) {
  for (int attempt = 0;; ++attempt) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
      return true;
    if (removeDirectoryTree(path, error))
      return true;
    // Eleven tries, 100 ms apart: about a second in all.
    if (attempt == 10)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool isRuntimeProfile(const std::string& path) {
  // With no slash, npos + 1 wraps to 0, so the whole path is the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  struct stat info;
  return name.compare(0, std::strlen(kProfilePrefix), kProfilePrefix) == 0 &&
         ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace cefstandin
