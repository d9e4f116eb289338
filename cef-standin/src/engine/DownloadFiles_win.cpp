/*
 * Windows version of the same staging scheme through wide-character Win32 calls, with each UTF-8
 * path converted to UTF-16 at the call. Staging names are random and opened with CREATE_NEW, and
 * commit moves the file over the target with MoveFileExW. moveIntoPlace leaves the cross-volume
 * case to MOVEFILE_COPY_ALLOWED instead of a StagingFile.
 */
#include "engine/DownloadFiles.h"

#include <windows.h>

#include <random>
#include <string>

#include "include/internal/cef_string.h"

namespace cefstandin {

namespace {

std::wstring wide(const std::string& utf8) {
  const CefString text(utf8);
  return std::wstring(text.ToWString());
}

std::string lastError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": error " + std::to_string(GetLastError());
}

// Only drive-letter paths pass: "C:\dl\a.bin" and "C:/dl" do, "\\server\share\a" and "C:a" do not.
bool isAbsolute(const std::string& path) {
  return path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

StagingFile::~StagingFile() {
  discard();
}

std::string StagingFile::create(const std::string& newTarget) {
  discard();
  if (!isAbsolute(newTarget))
    return "download path is not absolute: " + newTarget;
  const size_t slash = newTarget.find_last_of("\\/");
  std::random_device random;
  // Up to 16 names, each built from two random numbers. Only a name already taken
  // (ERROR_FILE_EXISTS) leads to another try; any other error stops the loop, and its code is
  // reported.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = newTarget.substr(0, slash + 1) + ".tavrel-download-" +
                                  std::to_string(random()) + std::to_string(random());
    // CREATE_NEW never opens an existing name (a link included).
    HANDLE file = CreateFileW(wide(candidate).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      target = newTarget;
      path = candidate;
      handle = reinterpret_cast<long long>(file);
      return std::string();
    }
    if (GetLastError() != ERROR_FILE_EXISTS)
      break;
  }
  return lastError("cannot create a file beside", newTarget);
}

std::string StagingFile::write(const void* data, size_t size) {
  if (handle < 0)
    return "no staging file";
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // WriteFile takes a 32-bit DWORD count, so larger buffers go in pieces of at most 0x40000000
    // bytes; a write of zero bytes counts as failure so the loop always progresses.
    const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle), bytes, piece, &written, nullptr) ||
        written == 0)
      return lastError("cannot write", path);
    bytes += written;
    size -= written;
  }
  return std::string();
}

std::string StagingFile::commit() {
  if (handle < 0)
    return "no staging file";
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  handle = -1;
  std::string error;
  // MOVEFILE_REPLACE_EXISTING lets the move overwrite an existing target; on failure the staging
  // file is deleted.
  if (!MoveFileExW(wide(path).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = lastError("cannot move the download to", target);
    DeleteFileW(wide(path).c_str());
  }
  path.clear();
  return error;
}

void StagingFile::discard() {
  if (handle >= 0) {
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = -1;
  }
  if (!path.empty()) {
    DeleteFileW(wide(path).c_str());
    path.clear();
  }
}

std::string moveIntoPlace(const std::string& from, const std::string& target) {
  std::string error;
  if (!isAbsolute(target))
    error = "download path is not absolute: " + target;
  else if (!MoveFileExW(wide(from).c_str(), wide(target).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
    error = lastError("cannot move the download to", target);
  // On any failure, a target that is not absolute included, the source is deleted.
  if (!error.empty())
    DeleteFileW(wide(from).c_str());
  return error;
}

}  // namespace cefstandin
