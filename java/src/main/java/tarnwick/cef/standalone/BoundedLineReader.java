package tarnwick.cef.standalone;

import static java.nio.charset.StandardCharsets.UTF_8;

import java.io.IOException;
import java.io.InputStream;
import java.util.Arrays;

/**
 * Reads UTF-8 lines from a stream, none longer than a limit: a longer line is read to its end but
 * only its first bytes are returned (enough for its start character, id and command), and no more
 * than the limit of it is ever held, so a runaway peer cannot make the reader grow its heap. A line ends at "\n"; one "\r" before it is
 * dropped.
 *
 * <p>Thread safety: not thread-safe; one reader thread.
 */
final class BoundedLineReader {
  /** One line: its text, or for a refused line its first bytes, and its length in bytes. */
  record Line(String text, boolean tooLong, long bytes) {}

  /** Bytes kept of a refused line. */
  static final int HEAD_BYTES = 256;

  private final InputStream in;
  private final int maxLineBytes;
  private final byte[] chunk = new byte[1 << 16];
  private int chunkStart;
  private int chunkEnd;
  // The line so far; grows up to maxLineBytes.
  private byte[] line = new byte[1 << 12];
  private int lineLength;

  BoundedLineReader(InputStream in, int maxLineBytes) {
    this.in = in;
    this.maxLineBytes = maxLineBytes;
  }

  /** The next line, or null at the end of input (a last line without "\n" still counts). */
  Line readLine() throws IOException {
    lineLength = 0;
    long total = 0;
    boolean any = false;
    while (true) {
      if (chunkStart == chunkEnd) {
        int n = in.read(chunk);
        if (n < 0) {
          return any ? finish(total) : null;
        }
        chunkStart = 0;
        chunkEnd = n;
        if (n == 0) {
          continue;
        }
      }
      any = true;
      int newline = -1;
      for (int i = chunkStart; i < chunkEnd; i++) {
        if (chunk[i] == '\n') {
          newline = i;
          break;
        }
      }
      int end = newline < 0 ? chunkEnd : newline;
      keep(chunk, chunkStart, end - chunkStart);
      total += end - chunkStart;
      if (newline < 0) {
        chunkStart = chunkEnd;
        continue;
      }
      chunkStart = newline + 1;
      return finish(total);
    }
  }

  /** Stores bytes of the current line up to one byte past the limit (room for a last "\r"). */
  private void keep(byte[] bytes, int offset, int count) {
    int n = Math.min(count, maxLineBytes + 1 - lineLength);
    if (n <= 0) {
      return;
    }
    if (lineLength + n > line.length) {
      line = Arrays.copyOf(line, Math.min(Math.max(line.length * 2, lineLength + n),
          maxLineBytes + 1));
    }
    System.arraycopy(bytes, offset, line, lineLength, n);
    lineLength += n;
  }

  private Line finish(long total) {
    long bytes = total;
    int length = lineLength;
    if (length > 0 && length == total && line[length - 1] == '\r') {
      length--;
      bytes--;
    }
    boolean tooLong = bytes > maxLineBytes;
    if (tooLong) {
      length = Math.min(length, HEAD_BYTES);
    }
    String text = new String(line, 0, length, UTF_8);
    if (line.length > (1 << 16)) {
      line = new byte[1 << 12]; // a rare long line does not keep its buffer
    }
    return new Line(text, tooLong, bytes);
  }
}
