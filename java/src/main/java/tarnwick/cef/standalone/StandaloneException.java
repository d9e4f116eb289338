package tarnwick.cef.standalone;

/**
 * A failure of the out-of-process host: the program could not be started or has died, it answered a
 * request with an error, or it did not answer in time. The message says which and, where the program
 * is gone, ends with the last lines it wrote to its standard error.
 */
public class StandaloneException extends RuntimeException {
  private static final long serialVersionUID = 1L;

  public StandaloneException(String message) {
    super(message);
  }

  public StandaloneException(String message, Throwable cause) {
    super(message, cause);
  }

  /** The program answered a request with an error response; {@link #remoteMessage()} is its text. */
  public static final class ErrorResponse extends StandaloneException {
    private static final long serialVersionUID = 1L;
    private final String command;
    private final String remoteMessage;

    ErrorResponse(String command, String remoteMessage) {
      super("tavrel-standalone answered \"" + command + "\" with an error: " + remoteMessage);
      this.command = command;
      this.remoteMessage = remoteMessage;
    }

    public String command() {
      return command;
    }

    public String remoteMessage() {
      return remoteMessage;
    }
  }

  /** The program has ended (or its output was closed); nothing more can be asked of it. */
  public static final class ProgramEnded extends StandaloneException {
    private static final long serialVersionUID = 1L;
    private final Integer exitCode;

    ProgramEnded(String message, Integer exitCode) {
      super(message);
      this.exitCode = exitCode;
    }

    /** The program's exit code, or null when it had not exited when this was raised. */
    public Integer exitCode() {
      return exitCode;
    }
  }
}
