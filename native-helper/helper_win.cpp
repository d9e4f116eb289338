// CEF's sub-process executable: hands the process to CEF, with the application object of the
// render processes (HelperApp), and exits with CEF's result.
#include <windows.h>

#include "HelperApp.h"
#include "include/cef_app.h"

int APIENTRY WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  CefMainArgs mainArgs(hInstance);
  return CefExecuteProcess(mainArgs, new tavrel::HelperApp(), nullptr);
}
