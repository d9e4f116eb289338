// Tasks posted to the runtime's threads.
#ifndef CEF_INCLUDE_CEF_TASK_H_
#define CEF_INCLUDE_CEF_TASK_H_

#include "include/cef_base.h"

typedef cef_thread_id_t CefThreadId;

// A unit of work run on a runtime thread.
class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// Posts `task` to `threadId`. Safe from any thread. Only TID_UI is served by this runtime; the post
// fails (false) for other threads and while the runtime is not initialised.
CEF_EXPORT bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);

// True when the calling thread is `threadId`.
CEF_EXPORT bool CefCurrentlyOn(CefThreadId threadId);

#endif  // CEF_INCLUDE_CEF_TASK_H_
