// What tavrel-standalone takes from its process at start, the same on every platform: its arguments
// as UTF-8 and standard streams that carry the protocol's bytes unchanged. One implementation per
// platform (ProcessStartup_posix.cpp, ProcessStartup_win.cpp). Main thread, before any other thread.
#ifndef TAVREL_NATIVE_STANDALONE_PROCESSSTARTUP_H_
#define TAVREL_NATIVE_STANDALONE_PROCESSSTARTUP_H_

#include <string>
#include <vector>

namespace tavrel {

// The program's arguments, its name first, as UTF-8. POSIX: `argv` as it is. Windows: read from the
// process's wide command line, since `argv` is in the ANSI code page and loses every character
// outside it.
std::vector<std::string> programArguments(int argc, char* argv[]);

// Prepares standard input and output for the protocol. Windows: binary mode, so input does not end
// at a 0x1A byte and "\n" is not written as "\r\n". POSIX: a write to a host that has gone away
// fails instead of killing the process (SIGPIPE ignored), so CEF is still shut down.
void prepareProtocolStreams();

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_PROCESSSTARTUP_H_
