// CEF's sub-process executable: hands the process to CEF and exits with CEF's result.
#include "include/cef_app.h"

int main(int argc, char* argv[]) {
  CefMainArgs mainArgs(argc, argv);
  return CefExecuteProcess(mainArgs, nullptr, nullptr);
}
