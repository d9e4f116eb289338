// CEF's sub-process executable: hands the process to CEF, with the application object of the
// render processes (HelperApp), and exits with CEF's result.
#include "HelperApp.h"
#include "include/cef_app.h"

int main(int argc, char* argv[]) {
  CefMainArgs mainArgs(argc, argv);
  return CefExecuteProcess(mainArgs, new tavrel::HelperApp(), nullptr);
}
