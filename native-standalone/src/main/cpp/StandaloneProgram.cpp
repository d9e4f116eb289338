#include "StandaloneProgram.h"

#include <exception>
#include <iostream>
#include <thread>

#include "Browser.h"
#include "CefUtil.h"
#include "MainTaskQueue.h"
#include "MessageChannel.h"

namespace tavrel {

int runStandaloneProgram(const std::string& cefExtractionDir,
                         MessageChannel& channel,
                         MainTaskQueue& mainTasks) {
  registerMessageLoopCommands(channel, mainTasks);
  BrowserManager browserManager(channel);

  std::thread readerThread;
  try {
    readerThread = std::thread([&channel, &mainTasks] {
      // readLoop fails the requests still waiting, so a paint callback blocked on the host returns.
      channel.readLoop();
      // The host is gone or done: the queue stops first, then the running message loop, which the
      // host would never quit, is quit.
      mainTasks.stop([] { CefUtil::quitMessageLoop(); });
    });
  } catch (const std::exception& e) {
    std::cerr << "failed to start the reader thread: " << e.what() << std::endl;
    return 1;
  }

  // The result is not examined: a failed start still serves the host, whose browsers then never
  // become ready. Creation requests waiting for this go on either way.
  try {
    CefUtil::initialize(cefExtractionDir);
  } catch (const std::exception& e) {
    std::cerr << "CEF initialisation failed: " << e.what() << std::endl;
  }
  browserManager.markRuntimeStarted();

  mainTasks.run();

  CefUtil::shutdown();
  readerThread.join();
  return 0;
}

}  // namespace tavrel
