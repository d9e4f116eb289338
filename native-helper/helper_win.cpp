// CEF's sub-process executable: hands the process to CEF and exits with CEF's result.
#include <windows.h>

#include "include/cef_app.h"

int APIENTRY WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  CefMainArgs mainArgs(hInstance);
  return CefExecuteProcess(mainArgs, nullptr, nullptr);
}
