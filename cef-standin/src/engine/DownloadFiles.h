// Where a download's bytes go before and when it completes. The target is the client's choice; the
// name a page or server suggests never reaches these functions. A download's file appears at its
// target only whole (a rename), never half-written, and a file that does not complete is removed.
#ifndef TAVREL_STANDIN_ENGINE_DOWNLOADFILES_H_
#define TAVREL_STANDIN_ENGINE_DOWNLOADFILES_H_

#include <cstddef>
#include <string>

namespace cefstandin {

// A file a download writes before it is complete, created beside its target (same directory, so
// completing it is a rename on one file system). Not thread-safe: one owner. Discarded (removed)
// unless committed, also by the destructor.
class StagingFile {
 public:
  StagingFile() = default;
  ~StagingFile();

  StagingFile(const StagingFile&) = delete;
  StagingFile& operator=(const StagingFile&) = delete;

  // Creates the file exclusively (never through an existing name or link), readable by its owner
  // only. `target` must be an absolute path (UTF-8). Returns "" or the reason it failed.
  std::string create(const std::string& target);
  // Appends `size` bytes; "" or the reason it failed.
  std::string write(const void* data, size_t size);
  // Closes the file and renames it to the target, replacing a file there (a link at the target is
  // replaced, not followed). "" or the reason; on failure the file is removed.
  std::string commit();
  // Removes the file; nothing when there is none.
  void discard();

  bool isOpen() const { return handle >= 0; }

 private:
  std::string target;
  std::string path;  // UTF-8
  long long handle = -1;
};

// Moves the complete file `from` (one of the engine's own, in its private directory) to `target`
// (absolute, UTF-8) as above: renamed when both are on one file system, otherwise copied into a
// staging file beside the target and renamed. `from` is gone afterwards either way. "" or the
// reason it failed.
std::string moveIntoPlace(const std::string& from, const std::string& target);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_ENGINE_DOWNLOADFILES_H_
