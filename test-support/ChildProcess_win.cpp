// Windows: CreateProcessW with anonymous pipes as the child's standard handles.
#include "ChildProcess.h"

#include <windows.h>

#include <mutex>
#include <stdexcept>

namespace tavrel {
namespace test {

// A null handle marks one that is not open; closeInput nulls input.
struct ChildProcess::Handles {
  HANDLE process = nullptr;
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE error = nullptr;
};

namespace {

// Calls MultiByteToWideChar twice, first to get the length and then to convert; empty text returns
// early.
std::wstring toWide(const std::string& utf8) {
  if (utf8.empty())
    return std::wstring();
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                           nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

// One argument as the C runtime's command-line parser (and CommandLineToArgvW) reads it back.
std::wstring quoted(const std::wstring& argument) {
  // A nonempty argument without blanks or quotes passes unchanged, because lone backslashes are
  // literal. Otherwise it is wrapped in quotes: `say "hi"` becomes `"say \"hi\""`, and `a\"b`
  // becomes `"a\\\"b"`. An empty argument becomes `""`.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Trailing backslashes are doubled so that they do not escape the closing quote: `a b\` becomes
  // `"a b\\"`.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::string lastErrorText(const char* what) {
  return std::string(what) + " failed with error " + std::to_string(::GetLastError());
}

// Every ReadFile failure reads as end of input.
size_t readSome(HANDLE pipe, char* buffer, size_t size) {
  DWORD n = 0;
  if (!::ReadFile(pipe, buffer, static_cast<DWORD>(size), &n, nullptr))
    return 0;  // ERROR_BROKEN_PIPE: the child closed its end
  return n;
}

// Children are started one at a time, so the inheritable ends of one child's pipes never leak into
// another child (which would keep its input open after closeInput).
std::mutex startMutex;

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : handles(new Handles()) {
  // The program is quoted as well, because with no application name CreateProcessW takes the first
  // token of the command line as the program.
  std::wstring commandLine = quoted(toWide(program));
  for (const std::string& arg : args)
    commandLine += L" " + quoted(toWide(arg));

  // Held from the creation of the pipes until the child's ends are closed, the whole time those
  // ends exist and can be inherited.
  std::lock_guard<std::mutex> lock(startMutex);
  // All six ends are created inheritable; the parent's three are then made non-inheritable below.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE childInput = nullptr, childOutput = nullptr, childError = nullptr;
  if (!::CreatePipe(&childInput, &handles->input, &inheritable, 0) ||
      !::CreatePipe(&handles->output, &childOutput, &inheritable, 0) ||
      !::CreatePipe(&handles->error, &childError, &inheritable, 0))
    throw std::runtime_error(lastErrorText("CreatePipe"));
  // Our ends stay in this process.
  ::SetHandleInformation(handles->input, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(handles->output, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(handles->error, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = childError;
  PROCESS_INFORMATION info{};
  // bInheritHandles is TRUE, so the child inherits every inheritable handle of this process, which
  // is why starts are serialised.
  const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  // Captured before the CloseHandle calls, which could change GetLastError.
  const std::string failure = started ? std::string() : lastErrorText("CreateProcessW");
  ::CloseHandle(childInput);
  ::CloseHandle(childOutput);
  ::CloseHandle(childError);
  if (!started) {
    ::CloseHandle(handles->input);
    ::CloseHandle(handles->output);
    ::CloseHandle(handles->error);
    throw std::runtime_error("cannot start " + program + ": " + failure);
  }
  ::CloseHandle(info.hThread);
  handles->process = info.hProcess;
}

ChildProcess::~ChildProcess() {
  if (!waitForExit(std::chrono::milliseconds(0))) {
    kill();
    waitForExit(std::chrono::seconds(10));
  }
  closeInput();
  ::CloseHandle(handles->output);
  ::CloseHandle(handles->error);
  ::CloseHandle(handles->process);
}

bool ChildProcess::write(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    if (!handles->input)
      return false;
    DWORD n = 0;
    if (!::WriteFile(handles->input, data + done, static_cast<DWORD>(size - done), &n, nullptr) ||
        n == 0)
      return false;
    done += n;
  }
  return true;
}

void ChildProcess::closeInput() {
  if (handles->input) {
    ::CloseHandle(handles->input);
    handles->input = nullptr;
  }
}

size_t ChildProcess::readOutput(char* buffer, size_t size) {
  return readSome(handles->output, buffer, size);
}

size_t ChildProcess::readError(char* buffer, size_t size) {
  return readSome(handles->error, buffer, size);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (exitCode)
    return exitCode;
  // Any result other than WAIT_OBJECT_0, whether a timeout or a failure, returns nullopt.
  if (::WaitForSingleObject(handles->process, static_cast<DWORD>(timeout.count())) !=
      WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(handles->process, &code);
  exitCode = static_cast<int>(code);
  return exitCode;
}

void ChildProcess::kill() {
  if (!exitCode)
    ::TerminateProcess(handles->process, 137);
}

}  // namespace test
}  // namespace tavrel
