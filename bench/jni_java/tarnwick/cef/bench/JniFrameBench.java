package tarnwick.cef.bench;

import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;
import tarnwick.cef.jni.JNIBrowser;
import tarnwick.cef.jni.JNICef;
import tarnwick.cef.jni.ReusedFrameBuffers;

/**
 * Frame delivery into Java at 1920x1080. Modes: "direct" calls the native render handler's OnPaint
 * in a loop (a fresh buffer per frame: allocation, copy and Java call only) beside a bare memcpy of
 * the same frame; "reused" does the same for a peer that takes reused buffers, beside one Java
 * ByteBuffer.put of the frame into an existing direct buffer, the two interleaved in rounds; "e2e"
 * and "e2e-reused" drive a browser of the runtime's synthetic engine (a mouse move per frame, pumped
 * until the frame has arrived). All report frames lost and OutOfMemoryErrors seen, and the direct
 * modes end with a "ratio" line. Prints figures, fails nothing.
 */
public final class JniFrameBench {
  static final int WIDTH = 1920;
  static final int HEIGHT = 1080;
  static final int FRAME_BYTES = WIDTH * HEIGHT * 4;

  /** Counts frames and touches each one, as a consumer that draws it would. */
  static class CountingPeer implements RenderHandlerPeer {
    volatile int frames;
    volatile int wrongSize;
    long checksum;

    @Override
    public Rectangle getRootScreenRect() {
      return null;
    }

    @Override
    public Rectangle getViewRect() {
      return new Rectangle(0, 0, WIDTH, HEIGHT);
    }

    @Override
    public ScreenInfo getScreenInfo() {
      return ScreenInfo.of(WIDTH, HEIGHT);
    }

    @Override
    public Point getScreenPoint(int viewX, int viewY) {
      return null;
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {
      if (buffer.capacity() != width * height * 4 || width != WIDTH || height != HEIGHT) {
        wrongSize++;
      }
      checksum += buffer.get(buffer.capacity() / 2) + buffer.get(buffer.capacity() - 1);
      frames++;
    }
  }

  /** The same, taking its frames in the buffers tavrel reuses. */
  static final class ReusingPeer extends CountingPeer implements ReusedFrameBuffers {}

  static native long deliver(Object peer, int width, int height, int frames);

  static native long openHandler(Object peer);

  static native long deliverTo(long handler, int width, int height, int frames);

  static native void closeHandler(long handler);

  static native long copyIntoBuffer(ByteBuffer target, int width, int height, int frames);

  static native long memcpyFrames(int width, int height, int frames);

  public static void main(String[] args) throws Exception {
    String mode = args.length > 0 ? args[0] : "direct";
    int frames = args.length > 1 ? Integer.parseInt(args[1]) : 500;
    String maxDirect =
        java.lang.management.ManagementFactory.getRuntimeMXBean().getInputArguments().stream()
            .filter(a -> a.startsWith("-XX:MaxDirectMemorySize"))
            .findFirst()
            .orElse("default MaxDirectMemorySize");
    String label = String.format("%-6s %5d frames, %s", mode, frames, maxDirect);
    switch (mode) {
      case "direct" -> direct(label, frames);
      case "reused" -> reused(label, frames);
      case "e2e" -> endToEnd(label, frames, new CountingPeer());
      case "e2e-reused" -> endToEnd(label, frames, new ReusingPeer());
      default -> throw new IllegalArgumentException("mode: direct, reused, e2e or e2e-reused");
    }
  }

  private static void loadBenchLibrary() {
    Path dir = Paths.get(System.getProperty("tavrel.bench", "."));
    System.load(
        dir.resolve(System.mapLibraryName("tavrel_jni_bench")).toAbsolutePath().toString());
  }

  private static void direct(String label, int frames) {
    loadBenchLibrary();
    CountingPeer peer = new CountingPeer();
    int oom = 0;
    long nanos = 0;
    try {
      deliver(peer, WIDTH, HEIGHT, 30); // warm-up
      peer.frames = 0;
      nanos = deliver(peer, WIDTH, HEIGHT, frames);
    } catch (OutOfMemoryError e) {
      oom++;
    }
    long copyNanos = memcpyFrames(WIDTH, HEIGHT, frames);
    report(label, frames, peer, nanos, oom);
    System.out.printf(
        "%s: bare memcpy of one frame %8.1f frames/s (%6.3f ms/frame, %.2f GB/s)%n",
        label,
        frames * 1e9 / copyNanos,
        copyNanos / 1e6 / frames,
        (double) FRAME_BYTES * frames / copyNanos);
    System.out.printf(
        "ratio jni_frames_fresh %.2f (goal none)%n", nanos > 0 ? (double) nanos / copyNanos : 0.0);
  }

  /**
   * The reused path against the same frame put into an existing direct buffer by Java, in rounds
   * that alternate the two so that load from elsewhere hits both alike.
   */
  private static void reused(String label, int frames) {
    loadBenchLibrary();
    ReusingPeer peer = new ReusingPeer();
    byte[] frame = new byte[FRAME_BYTES];
    for (int i = 0; i < frame.length; i++) {
      frame[i] = (byte) (i * 31);
    }
    ByteBuffer target = ByteBuffer.allocateDirect(FRAME_BYTES);
    int oom = 0;
    long nanos = 0;
    long putNanos = 0;
    long copyNanos = 0;
    long checksum = 0;
    final int rounds = 20;
    // One handler for the whole run, as one browser: its buffer is made by the first frame.
    long handler = openHandler(peer);
    try {
      deliverTo(handler, WIDTH, HEIGHT, 30); // warm-up of both
      for (int i = 0; i < 30; i++) {
        target.clear();
        target.put(frame);
      }
      peer.frames = 0;
      for (int round = 0; round < rounds; round++) {
        int count = frames / rounds + (round < frames % rounds ? 1 : 0);
        nanos += deliverTo(handler, WIDTH, HEIGHT, count);
        copyNanos += copyIntoBuffer(target, WIDTH, HEIGHT, count);
        long start = System.nanoTime();
        for (int i = 0; i < count; i++) {
          target.clear();
          target.put(frame);
          checksum += target.get(FRAME_BYTES / 2) + target.get(FRAME_BYTES - 1);
        }
        putNanos += System.nanoTime() - start;
      }
    } catch (OutOfMemoryError e) {
      oom++;
    } finally {
      closeHandler(handler);
    }
    report(label, frames, peer, nanos, oom);
    System.out.printf(
        "%s: Java put into a direct buffer %8.1f frames/s (%6.3f ms/frame, checksum %d)%n",
        label, frames * 1e9 / putNanos, putNanos / 1e6 / frames, checksum & 0xFF);
    System.out.printf(
        "%s: the copy alone               %8.1f frames/s (%6.3f ms/frame); delivery minus copy"
            + " (JNI calls, duplicate, onPaint) %6.3f ms/frame%n",
        label,
        frames * 1e9 / copyNanos,
        copyNanos / 1e6 / frames,
        (nanos - copyNanos) / 1e6 / frames);
    System.out.printf(
        "ratio jni_frames_reused %.2f (goal <= 1.5)%n",
        nanos > 0 && peer.frames == frames ? (double) nanos / putNanos : Double.NaN);
  }

  private static void endToEnd(String label, int frames, CountingPeer peer) throws Exception {
    Path dir = Files.createTempDirectory("tavrel-jni-bench-");
    if (!JNICef.initialize(dir)) {
      throw new IllegalStateException("CEF did not start in " + dir);
    }
    int oom = 0;
    int lost = 0;
    long nanos = 0;
    try (JNIBrowser browser = new JNIBrowser("https://example.org/", peer)) {
      waitFor(() -> browser.isBrowserReady() && peer.frames > 0, 10_000);
      for (int i = 0; i < 20; i++) { // warm-up
        int before = peer.frames;
        browser.mouseMoved(i, i, false);
        waitFor(() -> peer.frames > before, 2_000);
      }
      peer.frames = 0;
      long start = System.nanoTime();
      for (int i = 0; i < frames; i++) {
        int before = peer.frames;
        try {
          browser.mouseMoved(i % WIDTH, i % HEIGHT, false);
          if (!waitFor(() -> peer.frames > before, 2_000)) {
            lost++;
          }
        } catch (OutOfMemoryError e) {
          oom++;
        }
      }
      nanos = System.nanoTime() - start;
    } finally {
      JNICef.shutdown();
    }
    long dropped =
        Files.readAllLines(dir.resolve("debug.log")).stream()
            .filter(l -> l.contains("frame dropped") || l.contains("frames dropped"))
            .count();
    try (java.util.stream.Stream<Path> paths = Files.walk(dir)) {
      paths.sorted(java.util.Comparator.reverseOrder()).forEach(p -> p.toFile().delete());
    }
    report(label, frames, peer, nanos, oom);
    System.out.printf(
        "%s: frames not arriving within 2 s: %d, dropped-frame log lines: %d%n",
        label, lost, dropped);
  }

  private static void report(String label, int frames, CountingPeer peer, long nanos, int oom) {
    System.out.printf(
        "%s: delivery into Java      %8.1f frames/s (%6.3f ms/frame); received %d of %d, lost %d,"
            + " wrong size %d, OutOfMemoryError %d%n",
        label,
        nanos > 0 ? frames * 1e9 / nanos : 0.0,
        nanos > 0 ? nanos / 1e6 / frames : 0.0,
        peer.frames,
        frames,
        frames - peer.frames,
        peer.wrongSize,
        oom);
  }

  private interface Condition {
    boolean holds();
  }

  /** Pumps the message loop until {@code done} holds or {@code millis} have passed. */
  private static boolean waitFor(Condition done, long millis) {
    long deadline = System.nanoTime() + millis * 1_000_000;
    while (!done.holds()) {
      if (System.nanoTime() > deadline) {
        return false;
      }
      JNICef.pumpLoop();
    }
    return true;
  }
}
