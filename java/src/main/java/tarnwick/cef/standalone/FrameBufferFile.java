package tarnwick.cef.standalone;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.ByteBuffer;
import java.nio.MappedByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * One browser's buffer file: created by the host at its full size, mapped read-only here and writable
 * by the program, which copies each painted frame (BGRA, rows top to bottom, no padding) to its
 * start. Thread-safe: the mapping is never changed after creation; views are independent.
 */
final class FrameBufferFile {
  private final Path path;
  private final long size;
  private volatile MappedByteBuffer mapping;

  private FrameBufferFile(Path path, long size, MappedByteBuffer mapping) {
    this.path = path;
    this.size = size;
    this.mapping = mapping;
  }

  /**
   * Creates a new file in {@code dir} whose name starts with {@code prefix} and is used by no one
   * else (created exclusively, so two hosts sharing a directory never truncate each other's
   * files), with {@code size} bytes, and maps it.
   */
  static FrameBufferFile createUnique(Path dir, String prefix, long size) {
    Path path;
    try {
      path = Files.createTempFile(dir, prefix, ".bgra");
    } catch (IOException e) {
      throw new StandaloneException(
          "could not create a frame buffer file in " + dir + ": " + e, e);
    }
    return create(path, size);
  }

  /** Creates (or truncates) {@code path} with {@code size} bytes and maps it. */
  static FrameBufferFile create(Path path, long size) {
    try (RandomAccessFile file = new RandomAccessFile(path.toFile(), "rw")) {
      // setLength makes a sparse file where the file system allows; the program reserves its blocks
      // when it maps the file, so a full disk fails the creation rather than a later frame.
      file.setLength(0);
      file.setLength(size);
      MappedByteBuffer mapping = file.getChannel().map(FileChannel.MapMode.READ_ONLY, 0, size);
      // The mapping stays valid after the file is closed.
      return new FrameBufferFile(path, size, mapping);
    } catch (IOException e) {
      try {
        Files.deleteIfExists(path);
      } catch (IOException ignored) {
        // Nothing more to clean up.
      }
      throw new StandaloneException("could not create the frame buffer file " + path + ": " + e, e);
    }
  }

  Path path() {
    return path;
  }

  long size() {
    return size;
  }

  /** A read-only view of the first {@code bytes} bytes (at most {@link #size()}). */
  ByteBuffer view(int bytes) {
    MappedByteBuffer m = mapping;
    if (m == null) {
      throw new IllegalStateException("frame buffer file " + path + " has been released");
    }
    return m.slice(0, bytes).asReadOnlyBuffer();
  }

  /**
   * Drops this side's mapping and deletes the file. Where the system refuses to delete a file that
   * is still mapped (Windows until the mapping is collected), it is deleted when the JVM exits.
   */
  void delete() {
    mapping = null;
    try {
      Files.deleteIfExists(path);
    } catch (IOException e) {
      path.toFile().deleteOnExit();
    }
  }
}
