/*
 * Counts frames dropped for want of a direct buffer and keeps the log short: one ERROR with size
 * and cause for the first drop, then one line at every 100th drop.
 */
#include "DroppedFrames.h"

#include "include/base/cef_logging.h"

namespace tavrel {

void DroppedFrames::add(int width, int height, const std::string& cause) {
  ++dropped;
  if (dropped == 1) {
    LOG(ERROR) << "OnPaint: no direct buffer for a frame of " << width << "x" << height << " ("
               << cause
               << "), frame dropped; raise -XX:MaxDirectMemorySize or give the peer reused "
                  "buffers (tarnwick.cef.jni.ReusedFrameBuffers)";
  } else if (dropped % 100 == 0) {
    LOG(ERROR) << "OnPaint: " << dropped << " frames dropped so far for want of a direct buffer";
  }
}

}  // namespace tavrel
