package tarnwick.cef.jni;

/**
 * Marks a render-handler peer that takes its frames in buffers tavrel reuses, instead of a new
 * direct buffer per frame. The native side looks for it once, when the browser is created (a
 * {@link JNIBrowser} passes it on from the application's peer).
 *
 * <p>Such a peer gets in {@code onPaint} a direct buffer (position 0, limit and capacity width x
 * height x 4) whose pixels are valid only until {@code onPaint} returns: copy what you keep. tavrel
 * writes into a small ring of direct buffers that Java created, one ring per browser, created anew
 * when the frame size changes; a buffer is never written while {@code onPaint} runs with it. A buffer
 * kept past {@code onPaint} stays valid memory and shows the pixels of a later (or, after a resize,
 * an older) frame, never freed memory. Frames then cost no allocation, so the VM's direct-memory
 * limit needs room for the ring only (three frames).
 */
public interface ReusedFrameBuffers {}
