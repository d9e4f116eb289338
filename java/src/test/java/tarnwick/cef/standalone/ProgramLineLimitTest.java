package tarnwick.cef.standalone;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import tarnwick.cef.testing.Waits;

/**
 * Lines of the program over the host's limit are refused with a clear error, never held whole: this
 * class runs with a small heap (see java/CMakeLists.txt), which a 100 MB line would overflow.
 */
class ProgramLineLimitTest {
  @TempDir Path temp;

  @Test
  void linesAreSplitAtNewlinesAndLongOnesKeepOnlyTheirHead() throws IOException {
    String longLine = ":7|cmd|" + "x".repeat(100);
    byte[] input = ("a\r\n\nb\r" + "\n" + longLine + "\n" + "é".repeat(10) + "\nlast")
        .getBytes(StandardCharsets.UTF_8);
    // A limit of 20 bytes: "é" x 10 is exactly 20 bytes and fits.
    BoundedLineReader reader = new BoundedLineReader(new ByteArrayInputStream(input), 20);
    List<BoundedLineReader.Line> lines = new ArrayList<>();
    for (BoundedLineReader.Line line; (line = reader.readLine()) != null; ) {
      lines.add(line);
    }
    assertEquals(List.of(new BoundedLineReader.Line("a", false, 1),
                     new BoundedLineReader.Line("", false, 0),
                     new BoundedLineReader.Line("b", false, 1),
                     // Never more than the limit held: its first 21 bytes come back.
                     new BoundedLineReader.Line(longLine.substring(0, 21), true, longLine.length()),
                     new BoundedLineReader.Line("é".repeat(10), false, 20),
                     new BoundedLineReader.Line("last", false, 4)),
        lines);
  }

  @Test
  void aHugeLineFromTheProgramIsRefusedAndTheChannelGoesOn() throws Exception {
    Path log = temp.resolve("fake.log");
    Path program = temp.resolve("fake-program");
    String huge = "head -c 100000000 /dev/zero | tr '\\0' x";
    String script = String.join("\n",
        "#!/bin/sh",
        "while IFS= read -r line; do",
        "  printf '%s\\n' \"$line\" | cut -c 1-200 >> '" + log + "'",
        "  case \"$line\" in :*) ;; *) continue ;; esac",
        "  rest=${line#:}; id=${rest%%\"|\"*}; rest=${rest#*\"|\"}",
        "  cmd=${rest%%\"|\"*}",
        "  case \"$cmd\" in",
        "    fake_huge_request)",
        "      echo \">$id|\"",
        "      printf ':77|browser_onTitleChange_1|'; " + huge + "; echo ;;",
        "    fake_huge_answer) printf '>%s|' \"$id\"; " + huge + "; echo ;;",
        "    exit) exit 0 ;;",
        "    *) echo \">$id|ok\" ;;",
        "  esac",
        "done",
        "");
    Files.writeString(program, script, StandardCharsets.UTF_8);
    assertTrue(program.toFile().setExecutable(true));
    Path extractionDir = Files.createDirectories(temp.resolve("cef"));
    try (StandaloneHost host = new StandaloneHost.Options(Waits.dist()).extractionDir(extractionDir)
             .program(program).start()) {
      // The program's request is answered with an error, so nothing waits for it.
      host.request("fake_huge_request", "");
      Waits.until("the refusal of the huge request", () -> fakeLog(log).contains(
          ">!77|line longer than " + ProgramChannel.MAX_LINE_BYTES + " bytes refused"));
      // A huge answer fails its request, saying why.
      StandaloneException e =
          assertThrows(StandaloneException.class, () -> host.request("fake_huge_answer", ""));
      // ">" id "|" and 100000000 bytes.
      assertEquals("the answer of tavrel-standalone to \"fake_huge_answer\" was a 100000003-byte"
          + " line longer than " + ProgramChannel.MAX_LINE_BYTES + " bytes refused",
          e.getMessage());
      // And the channel goes on.
      assertEquals("ok", host.request("fake_echo", ""));
    }
  }

  private static List<String> fakeLog(Path log) {
    try {
      return Files.exists(log) ? Files.readAllLines(log, StandardCharsets.UTF_8) : List.of();
    } catch (IOException e) {
      throw new java.io.UncheckedIOException(e);
    }
  }
}
