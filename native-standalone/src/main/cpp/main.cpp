// Entry of tavrel-standalone: the out-of-process browser host. Standard output carries protocol
// lines only; the usage line and the channel's diagnostics go to standard error, logs to CEF's log.
#include <iostream>
#include <string>
#include <vector>

#include "MainTaskQueue.h"
#include "MessageChannel.h"
#include "ProcessStartup.h"
#include "StandaloneProgram.h"

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments = tavrel::programArguments(argc, argv);
  if (arguments.size() != 2) {
    std::cerr << "usage: " << (arguments.empty() ? "tavrel-standalone" : arguments[0])
              << " cefExtractionDir" << std::endl;
    return 1;
  }
  tavrel::prepareProtocolStreams();
  // The reader thread never writes standard output itself outside the channel's lock.
  std::cin.tie(nullptr);

  const std::string cefExtractionDir = arguments[1];
  tavrel::MessageChannel channel;
  tavrel::MainTaskQueue mainTasks;
  return tavrel::runStandaloneProgram(cefExtractionDir, channel, mainTasks);
}
