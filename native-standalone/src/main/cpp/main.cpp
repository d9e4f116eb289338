// Entry of tavrel-standalone: the out-of-process browser host. Standard output carries protocol
// lines only; the usage line and the channel's diagnostics go to standard error, logs to CEF's log.
#include <csignal>
#include <iostream>
#include <string>

#include "MainTaskQueue.h"
#include "MessageChannel.h"
#include "StandaloneProgram.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "tavrel-standalone") << " cefExtractionDir"
              << std::endl;
    return 1;
  }
#if !defined(_WIN32)
  // A host that goes away closes our standard output: a failed write must not kill the process
  // before it has shut CEF down.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // The reader thread never writes standard output itself outside the channel's lock.
  std::cin.tie(nullptr);

  const std::string cefExtractionDir = argv[1];
  tavrel::MessageChannel channel;
  tavrel::MainTaskQueue mainTasks;
  return tavrel::runStandaloneProgram(cefExtractionDir, channel, mainTasks);
}
