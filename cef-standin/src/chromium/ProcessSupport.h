// Small pieces shared by the two sides of the engine's forks (the runtime starting the engine
// process, the engine process starting Chromium).
#ifndef TAVREL_STANDIN_CHROMIUM_PROCESSSUPPORT_H_
#define TAVREL_STANDIN_CHROMIUM_PROCESSSUPPORT_H_

#include <string>
#include <vector>

namespace cefstandin {

// The text of an errno value.
std::string systemError(int error);

// An argv for execv over `arguments` (which must outlive it), null-terminated.
std::vector<char*> argvOf(const std::vector<std::string>& arguments);

// In a freshly forked child: default dispositions and an empty mask for the signals the child
// relies on (a host may ignore or block them). Only async-signal-safe calls.
void resetSignals();

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_CHROMIUM_PROCESSSUPPORT_H_
