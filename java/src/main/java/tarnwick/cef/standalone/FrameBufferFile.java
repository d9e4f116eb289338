package tarnwick.cef.standalone;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.ByteBuffer;
import java.nio.MappedByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * One browser's buffer file: created by the host at its full size (sparse where the file system
 * allows: the program reserves blocks as its frames need them), mapped read-only here and writable
 * by the program, which writes each painted frame (BGRA, rows top to bottom, no padding) to its
 * start. Thread-safe: the mapping is never changed after creation; views are independent.
 *
 * <p>The file's name is needed only until the program has opened it: {@link #removeName()} then
 * takes it off the file system (POSIX; both mappings stay valid), so a host that dies leaves no
 * file behind. Windows keeps a mapped file's name: there the file is held open delete-on-close and
 * goes when the last handle and view go, and a later host removes whatever a dead one left ({@link
 * #removeLeftoversOfDeadHosts}).
 */
final class FrameBufferFile {
  private final Path path;
  private final long size;
  private volatile MappedByteBuffer mapping;
  // Windows: the file opened delete-on-close, held until delete(); null elsewhere.
  private final FileChannel deleteOnClose;

  private FrameBufferFile(Path path, long size, MappedByteBuffer mapping,
      FileChannel deleteOnClose) {
    this.path = path;
    this.size = size;
    this.mapping = mapping;
    this.deleteOnClose = deleteOnClose;
  }

  private static boolean onWindows() {
    return System.getProperty("os.name", "").startsWith("Windows");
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
      if (onWindows()) {
        file.close(); // it shares no deletion, which the delete-on-close handle needs
        // Windows keeps a mapped file's name; a handle opened delete-on-close removes the file
        // once every handle and view is gone, this process killed or not (the program opens the
        // file sharing deletion).
        FileChannel channel = FileChannel.open(path, java.nio.file.StandardOpenOption.READ,
            java.nio.file.StandardOpenOption.WRITE,
            java.nio.file.StandardOpenOption.DELETE_ON_CLOSE);
        try {
          MappedByteBuffer mapping = channel.map(FileChannel.MapMode.READ_ONLY, 0, size);
          return new FrameBufferFile(path, size, mapping, channel);
        } catch (IOException | RuntimeException e) {
          channel.close();
          throw e;
        }
      }
      MappedByteBuffer mapping = file.getChannel().map(FileChannel.MapMode.READ_ONLY, 0, size);
      // The mapping stays valid after the file is closed.
      return new FrameBufferFile(path, size, mapping, null);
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

  /**
   * Removes the file's name once the program has opened and mapped the file; the mappings (this
   * side's and the program's) keep the file itself until they go. False where the system refuses
   * (Windows while the file is mapped): the name then goes with {@link #delete()}.
   */
  boolean removeName() {
    if (onWindows()) {
      return false; // a mapped file's name cannot be removed there: it goes on close instead
    }
    try {
      Files.deleteIfExists(path);
      return true;
    } catch (IOException e) {
      return false;
    }
  }

  /** The part of a buffer file's or directory's name that names the host process that made it. */
  static String hostTag() {
    return "h" + ProcessHandle.current().pid() + "-";
  }

  /**
   * Removes buffer files and default buffer directories under {@code dir} that hosts made which
   * are no longer running: names carrying {@link #hostTag()} of a process that is gone, or whose
   * number now belongs to a process started after the name was last written (the number was used
   * again). Names of live hosts, and names without a host's tag, are left alone. Never throws.
   */
  static int removeLeftoversOfDeadHosts(Path dir) {
    int removed = 0;
    try (java.util.stream.Stream<Path> entries = Files.list(dir)) {
      for (Path entry : (Iterable<Path>) entries::iterator) {
        java.util.regex.Matcher m = LEFTOVER.matcher(entry.getFileName().toString());
        if (!m.matches()) {
          continue;
        }
        long pid;
        try {
          pid = Long.parseLong(m.group(1) != null ? m.group(1) : m.group(2));
        } catch (NumberFormatException e) {
          continue;
        }
        if (hostIsAlive(pid, entry)) {
          continue;
        }
        if (Files.isDirectory(entry, java.nio.file.LinkOption.NOFOLLOW_LINKS)) {
          ProgramProcess.deleteTree(entry);
        } else {
          Files.deleteIfExists(entry);
        }
        removed++;
      }
    } catch (IOException | RuntimeException e) {
      // A directory that cannot be read has nothing this host can clean up.
    }
    return removed;
  }

  // "tavrel-frames-h<pid>-<random>" (a host's default directory) and
  // "browser-<id>-h<pid>-<random>.bgra" (a buffer file).
  private static final java.util.regex.Pattern LEFTOVER = java.util.regex.Pattern.compile(
      "tavrel-frames-h(\\d{1,18})-.+|browser-\\d+-h(\\d{1,18})-.+\\.bgra");

  private static boolean hostIsAlive(long pid, Path entry) {
    if (pid == ProcessHandle.current().pid()) {
      return true;
    }
    java.util.Optional<ProcessHandle> process = ProcessHandle.of(pid);
    if (process.isEmpty() || !process.get().isAlive()) {
      return false;
    }
    java.util.Optional<java.time.Instant> started = process.get().info().startInstant();
    if (started.isEmpty()) {
      return true; // cannot tell: keep it
    }
    try {
      java.time.Instant written = Files.getLastModifiedTime(
          entry, java.nio.file.LinkOption.NOFOLLOW_LINKS).toInstant();
      // A process that started after the name was written cannot have written it.
      return !started.get().isAfter(written.plusSeconds(1));
    } catch (IOException e) {
      return true;
    }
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
    if (deleteOnClose != null) {
      try {
        deleteOnClose.close();
      } catch (IOException e) {
        // The file goes with the last handle all the same.
      }
    }
    try {
      Files.deleteIfExists(path);
    } catch (IOException e) {
      path.toFile().deleteOnExit();
    }
  }
}
