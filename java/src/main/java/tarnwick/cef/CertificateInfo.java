package tarnwick.cef;

import java.time.Instant;
import java.util.Objects;

/**
 * The parts of a server's certificate a person checks before trusting it: subject and issuer
 * (display names, empty when unknown), validity (null when unknown) and the SHA-256 fingerprint of
 * its DER encoding (64 lower-case hex digits, empty when the runtime did not have the bytes).
 * Immutable.
 */
public final class CertificateInfo {
  private final String subject;
  private final String issuer;
  private final Instant validFrom;
  private final Instant validUntil;
  private final String sha256Fingerprint;

  public CertificateInfo(String subject, String issuer, Instant validFrom, Instant validUntil,
      String sha256Fingerprint) {
    this.subject = Objects.requireNonNull(subject, "subject");
    this.issuer = Objects.requireNonNull(issuer, "issuer");
    this.validFrom = validFrom;
    this.validUntil = validUntil;
    this.sha256Fingerprint = Objects.requireNonNull(sha256Fingerprint, "sha256Fingerprint");
  }

  /** From the native side's Unix milliseconds (0: unknown). */
  static CertificateInfo of(String subject, String issuer, long validFromMillis,
      long validUntilMillis, String sha256) {
    return new CertificateInfo(subject, issuer,
        validFromMillis == 0 ? null : Instant.ofEpochMilli(validFromMillis),
        validUntilMillis == 0 ? null : Instant.ofEpochMilli(validUntilMillis), sha256);
  }

  public String subject() {
    return subject;
  }

  public String issuer() {
    return issuer;
  }

  public Instant validFrom() {
    return validFrom;
  }

  public Instant validUntil() {
    return validUntil;
  }

  public String sha256Fingerprint() {
    return sha256Fingerprint;
  }

  @Override
  public String toString() {
    return "CertificateInfo[subject=" + subject + ", issuer=" + issuer + ", validFrom=" + validFrom
        + ", validUntil=" + validUntil + ", sha256=" + sha256Fingerprint + "]";
  }
}
