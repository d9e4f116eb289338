package tarnwick.cef.standalone;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import tarnwick.cef.testing.Waits;

/** Fake tavrel-standalone programs for the host's tests: a shell loop over the host's lines. */
final class FakePrograms {
  private FakePrograms() {}

  /**
   * Starts a host on a program that sets {@code preamble}'s variables, then reads the host's
   * lines: an answer (any line but a request) meets {@code answerCases} (shell case arms on $line;
   * unmatched it is ignored), a request ":id|cmd|payload" meets {@code requestCases} (arms on $cmd,
   * with $id and $payload); "exit" ends the program and any other request gets an empty answer.
   */
  static StandaloneHost start(Path temp, String preamble, List<String> answerCases,
      List<String> requestCases) throws Exception {
    List<String> lines = new ArrayList<>(List.of("#!/bin/sh", preamble,
        "while IFS= read -r line; do", "  case \"$line\" in"));
    answerCases.forEach(c -> lines.add("    " + c));
    lines.addAll(List.of("    :*) ;;", "    *) continue ;;", "  esac",
        "  rest=${line#:}; id=${rest%%\"|\"*}; rest=${rest#*\"|\"}",
        "  cmd=${rest%%\"|\"*}; payload=${rest#*\"|\"}",
        "  case \"$cmd\" in"));
    requestCases.forEach(c -> lines.add("    " + c));
    lines.addAll(List.of("    exit) exit 0 ;;", "    *) echo \">$id|\" ;;", "  esac", "done", ""));
    Path program = temp.resolve("fake-program");
    Files.writeString(program, String.join("\n", lines), StandardCharsets.UTF_8);
    if (!program.toFile().setExecutable(true)) {
      throw new IllegalStateException("cannot make " + program + " executable");
    }
    Path extractionDir = Files.createDirectories(temp.resolve("cef"));
    return new StandaloneHost.Options(Waits.dist()).extractionDir(extractionDir).program(program)
        .start();
  }
}
