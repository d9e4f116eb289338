package tarnwick.cef.jni;

/**
 * Marks a render-handler peer that takes its frames in buffers tavrel reuses, instead of a new
 * direct buffer per frame. The native side looks for it once, when the browser is created (a
 * {@link JNIBrowser} passes it on from the application's peer).
 *
 * <p>Such a peer gets in {@code onPaint} a direct buffer (position 0, limit and capacity width x
 * height x 4) whose pixels are valid only until {@code onPaint} returns: copy what you keep. tavrel
 * writes each frame into a direct buffer that Java created for the browser and reuses (created
 * anew when the frame size changes); a buffer is never written while an {@code onPaint} that got it
 * runs, so a paint nested in {@code onPaint} goes into another one. A buffer kept past {@code
 * onPaint} stays valid memory and shows the pixels of a later frame, never freed memory. Frames
 * then cost no allocation, and the VM's direct-memory limit needs room for one frame only.
 */
public interface ReusedFrameBuffers {}
