/*
 * Passes argv through unchanged, with null entries as empty strings, and ignores SIGPIPE so writes
 * to a vanished host fail.
 */
#include "ProcessStartup.h"

#include <csignal>

namespace tavrel {

std::vector<std::string> programArguments(int argc, char* argv[]) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i)
    arguments.emplace_back(argv[i] ? argv[i] : "");
  return arguments;
}

void prepareProtocolStreams() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tavrel
