package tarnwick.cef.standalone;

import java.nio.file.Path;
import tarnwick.cef.testing.TestPeer;

/**
 * A host for a test to kill: starts tavrel-standalone (args: dist directory, extraction
 * directory), creates a browser, waits for its first frame, prints "ready" and the buffer file's
 * path, then waits to be killed.
 */
public final class HostThatDies {
  private HostThatDies() {}

  public static void main(String[] args) throws Exception {
    StandaloneHost host =
        new StandaloneHost.Options(Path.of(args[0])).extractionDir(Path.of(args[1])).start();
    TestPeer peer = new TestPeer(16, 16);
    StandaloneBrowser browser = host.createBrowser("about:blank", peer);
    while (peer.latest() == null) {
      host.pump();
    }
    System.out.println("ready " + browser.frameBufferFile());
    System.out.flush();
    Thread.sleep(600_000);
  }
}
