package tarnwick.cef.jni;

/** Hears how a print to PDF ended; called once on the runtime's thread. */
public interface PdfReceiver {
  /** {@code ok}, or the reason it failed. */
  void onPdfPrinted(boolean ok, String reason);
}
