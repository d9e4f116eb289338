package tarnwick.cef;

import java.util.Objects;

/**
 * How {@link Browser#printToPDF} lays out the PDF, as CEF's {@code CefPdfPrintSettings}. Sizes
 * are inches; 0 takes the default (scale 1; letter paper, 8.5 x 11 inches; margins of 1 cm).
 * Values are checked when printing: a scale outside 0.1 to 2, a paper side or margin below 0 or
 * above 200, one paper side without the other, or page ranges that do not read fail the print.
 *
 * <p>Not thread-safe: set it up on one thread, then hand it to {@code printToPDF}, which reads it
 * at once.
 */
public final class PdfPrintSettings {
  /** CEF's {@code cef_pdf_print_margin_type_t}. */
  public enum MarginType {
    /** 1 cm (about 0.4 inches) on every side. */
    DEFAULT,
    NONE,
    /** The four margins of {@link #margins}. */
    CUSTOM
  }

  private boolean landscape;
  private boolean printBackground;
  private double scale;
  private double paperWidth;
  private double paperHeight;
  private boolean preferCssPageSize;
  private MarginType marginType = MarginType.DEFAULT;
  private double marginTop;
  private double marginRight;
  private double marginBottom;
  private double marginLeft;
  private String pageRanges = "";
  private boolean displayHeaderFooter;
  private String headerTemplate = "";
  private String footerTemplate = "";
  private boolean generateTaggedPdf;
  private boolean generateDocumentOutline;

  public PdfPrintSettings landscape(boolean value) {
    landscape = value;
    return this;
  }

  public PdfPrintSettings printBackground(boolean value) {
    printBackground = value;
    return this;
  }

  /** The factor the page is scaled by (0.1 to 2; 0 for 1). */
  public PdfPrintSettings scale(double value) {
    scale = value;
    return this;
  }

  /** The paper's size in inches (both 0 for letter). */
  public PdfPrintSettings paperSize(double width, double height) {
    paperWidth = width;
    paperHeight = height;
    return this;
  }

  /** Prefer the page size the page's CSS sets over the paper size. */
  public PdfPrintSettings preferCssPageSize(boolean value) {
    preferCssPageSize = value;
    return this;
  }

  public PdfPrintSettings marginType(MarginType value) {
    marginType = Objects.requireNonNull(value, "marginType");
    return this;
  }

  /** Custom margins in inches; sets the margin type to {@link MarginType#CUSTOM}. */
  public PdfPrintSettings margins(double top, double right, double bottom, double left) {
    marginType = MarginType.CUSTOM;
    marginTop = top;
    marginRight = right;
    marginBottom = bottom;
    marginLeft = left;
    return this;
  }

  /**
   * The pages to print, one based: {@code "1-5, 8, 11-13"}; empty (the default) for all. Pages
   * past the end are dropped; ranges that select no page fail the print.
   */
  public PdfPrintSettings pageRanges(String value) {
    pageRanges = Objects.requireNonNull(value, "pageRanges");
    return this;
  }

  /**
   * Prints a header and footer from these HTML templates (elements of the classes date, title,
   * url, pageNumber and totalPages get those values); null leaves them off.
   */
  public PdfPrintSettings headerFooter(String header, String footer) {
    displayHeaderFooter = header != null || footer != null;
    headerTemplate = header == null ? "" : header;
    footerTemplate = footer == null ? "" : footer;
    return this;
  }

  public PdfPrintSettings generateTaggedPdf(boolean value) {
    generateTaggedPdf = value;
    return this;
  }

  public PdfPrintSettings generateDocumentOutline(boolean value) {
    generateDocumentOutline = value;
    return this;
  }

  /** A copy with the same values, for a print that reads them later. */
  public PdfPrintSettings copy() {
    PdfPrintSettings c = new PdfPrintSettings()
        .landscape(landscape).printBackground(printBackground).scale(scale)
        .paperSize(paperWidth, paperHeight).preferCssPageSize(preferCssPageSize)
        .margins(marginTop, marginRight, marginBottom, marginLeft).marginType(marginType)
        .pageRanges(pageRanges).generateTaggedPdf(generateTaggedPdf)
        .generateDocumentOutline(generateDocumentOutline);
    c.displayHeaderFooter = displayHeaderFooter;
    c.headerTemplate = headerTemplate;
    c.footerTemplate = footerTemplate;
    return c;
  }

  public boolean landscape() {
    return landscape;
  }

  public boolean printBackground() {
    return printBackground;
  }

  public double scale() {
    return scale;
  }

  public double paperWidth() {
    return paperWidth;
  }

  public double paperHeight() {
    return paperHeight;
  }

  public boolean preferCssPageSize() {
    return preferCssPageSize;
  }

  public MarginType marginType() {
    return marginType;
  }

  public double marginTop() {
    return marginTop;
  }

  public double marginRight() {
    return marginRight;
  }

  public double marginBottom() {
    return marginBottom;
  }

  public double marginLeft() {
    return marginLeft;
  }

  public String pageRanges() {
    return pageRanges;
  }

  public boolean displayHeaderFooter() {
    return displayHeaderFooter;
  }

  public String headerTemplate() {
    return headerTemplate;
  }

  public String footerTemplate() {
    return footerTemplate;
  }

  public boolean generateTaggedPdf() {
    return generateTaggedPdf;
  }

  public boolean generateDocumentOutline() {
    return generateDocumentOutline;
  }
}
