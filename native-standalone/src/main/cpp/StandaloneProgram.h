// The run of tavrel-standalone once its command line has been checked.
#ifndef TAVREL_NATIVE_STANDALONE_STANDALONEPROGRAM_H_
#define TAVREL_NATIVE_STANDALONE_STANDALONEPROGRAM_H_

#include <string>

namespace tavrel {

class MainTaskQueue;
class MessageChannel;

// Registers the message-loop commands and the browser manager on `channel`, runs the channel's
// reader loop on a reader thread and CEF on the calling thread, which becomes CEF's UI thread and
// runs `mainTasks` until the host is done ("exit" or the end of input); then shuts CEF down and
// joins the reader. Returns the exit code: 0, or 1 when the reader thread cannot start. Neither
// argument is owned; both must outlive the call, and the channel's handlers may still hold browser
// clients afterwards (they go with the channel).
int runStandaloneProgram(const std::string& cefExtractionDir,
                         MessageChannel& channel,
                         MainTaskQueue& mainTasks);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_STANDALONEPROGRAM_H_
