package tarnwick.cef.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import tarnwick.cef.Point;
import tarnwick.cef.Rectangle;
import tarnwick.cef.RenderHandlerPeer;
import tarnwick.cef.ScreenInfo;

/**
 * A peer whose own and value classes come from a class loader of their own (as in a plugin system),
 * while the natives' class is loaded by a loader that cannot see them. Its own VM: the probe
 * library is loaded once, by the natives' loader.
 */
class ForeignClassLoaderTest {
  /** Fixed answers; loaded by the plugin loader, so every type it names is that loader's. */
  public static final class PluginPeer implements RenderHandlerPeer, ReusedFrameBuffers {
    public final List<ByteBuffer> kept = new ArrayList<>();
    public final List<byte[]> frames = new ArrayList<>();

    @Override
    public Rectangle getRootScreenRect() {
      return new Rectangle(7, 8, 1024, 768);
    }

    @Override
    public Rectangle getViewRect() {
      return new Rectangle(1, 2, 16, 8);
    }

    @Override
    public ScreenInfo getScreenInfo() {
      Rectangle screen = new Rectangle(0, 0, 1920, 1080);
      return new ScreenInfo(2f, 24, 8, true, screen, new Rectangle(0, 30, 1920, 1050));
    }

    @Override
    public Point getScreenPoint(int viewX, int viewY) {
      return new Point(viewX + 100, viewY + 200);
    }

    @Override
    public void onPaint(ByteBuffer buffer, int width, int height) {
      byte[] copy = new byte[buffer.remaining()];
      buffer.duplicate().get(copy);
      frames.add(copy);
      kept.add(buffer);
    }
  }

  private static Object call(Class<?> probe, String name, Object... args) throws Exception {
    for (Method method : probe.getDeclaredMethods()) {
      if (method.getName().equals(name)) {
        method.setAccessible(true);
        return method.invoke(null, args);
      }
    }
    throw new NoSuchMethodException(name);
  }

  @Test
  void peerAndValueClassesOfAnotherLoaderAreAnsweredInFull() throws Exception {
    URL tavrelJar = JNIBrowser.class.getProtectionDomain().getCodeSource().getLocation();
    URL testsJar = ForeignClassLoaderTest.class.getProtectionDomain().getCodeSource().getLocation();
    ClassLoader platform = ClassLoader.getPlatformClassLoader();
    try (URLClassLoader natives = new URLClassLoader(new URL[] {testsJar}, platform);
        URLClassLoader plugin = new URLClassLoader(new URL[] {tavrelJar, testsJar}, platform)) {
      Class<?> probe = Class.forName(RenderHandlerProbe.class.getName(), true, natives);
      Object peer =
          Class.forName(PluginPeer.class.getName(), true, plugin).getConstructor().newInstance();
      long handler = (long) call(probe, "create", peer);
      try {
        assertArrayEquals(new int[] {1, 2, 16, 8}, (int[]) call(probe, "viewRect", handler));
        assertArrayEquals(
            new int[] {1, 7, 8, 1024, 768}, (int[]) call(probe, "rootScreenRect", handler));
        assertArrayEquals(
            new int[] {1, 103, 204}, (int[]) call(probe, "screenPoint", handler, 3, 4));
        assertArrayEquals(
            new double[] {1, 2, 24, 8, 1, 0, 0, 1920, 1080, 0, 30, 1920, 1050},
            (double[]) call(probe, "screenInfo", handler));

        // The marker is found through the peer's loader: frames come in one reused buffer.
        byte[][] sent = new byte[4][];
        for (int i = 0; i < sent.length; i++) {
          sent[i] = new byte[32 * 16 * 4];
          Arrays.fill(sent[i], (byte) (i + 1));
          call(probe, "paint", handler, sent[i], 32, 16, false);
        }
        @SuppressWarnings("unchecked")
        List<byte[]> frames = (List<byte[]>) peer.getClass().getField("frames").get(peer);
        @SuppressWarnings("unchecked")
        List<ByteBuffer> kept = (List<ByteBuffer>) peer.getClass().getField("kept").get(peer);
        for (int i = 0; i < sent.length; i++) {
          assertArrayEquals(sent[i], frames.get(i), "frame " + i);
        }
        byte[] firstNow = new byte[sent[0].length];
        kept.get(0).duplicate().clear().get(firstNow);
        assertArrayEquals(sent[3], firstNow, "the first frame's buffer carries the last");

        List<String> errors = new ArrayList<>();
        for (String line : (String[]) call(probe, "takeLog")) {
          if (line.startsWith("ERROR") || line.startsWith("WARNING")) {
            errors.add(line);
          }
        }
        assertEquals(List.of(), errors);
      } finally {
        call(probe, "release", handler);
      }
    }
  }
}
