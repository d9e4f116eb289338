#include "ProcessStartup.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "WideText.h"

namespace tavrel {

std::vector<std::string> programArguments(int, char*[]) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!words)
    return arguments;
  for (int i = 0; i < count; ++i)
    arguments.push_back(wideToUtf8(words[i]));
  ::LocalFree(words);
  return arguments;
}

void prepareProtocolStreams() {
  // std::cin and std::cout read and write through the C runtime's stdin and stdout.
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
}

}  // namespace tavrel
