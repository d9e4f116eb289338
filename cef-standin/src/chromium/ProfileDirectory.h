// The runtime's private Chromium profiles: made fresh for every Chromium, removed when it is gone.
#ifndef TAVREL_STANDIN_CHROMIUM_PROFILEDIRECTORY_H_
#define TAVREL_STANDIN_CHROMIUM_PROFILEDIRECTORY_H_

#include <string>

namespace cefstandin {

// Name prefix of the runtime's private Chromium profiles; the engine process removes only
// directories so named.
constexpr const char kProfilePrefix[] = "tavrel-chromium-";

// A fresh private directory under $TMPDIR (or /tmp); throws std::runtime_error when it cannot be
// made.
std::string makePrivateDirectory(const std::string& prefix);
// Removes `path` and everything below it without following links; false (with `error`) on failure.
bool removeDirectoryTree(const std::string& path, std::string& error);
// Removes a profile Chromium has just left: its last children may still be writing as they go, so
// failures are retried for up to a second. A profile already gone counts as removed.
bool removeProfileDirectory(const std::string& path, std::string& error);
// Only a directory the runtime made for a profile (named so, owned by this user): a mistyped
// command line must not cost a user their files.
bool isRuntimeProfile(const std::string& path);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_PROFILEDIRECTORY_H_
