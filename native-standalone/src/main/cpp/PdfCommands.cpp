/*
 * Turns the host's pipe-separated print-pdf payload into a PdfRequest and registers a per-browser
 * channel handler that starts the print through the client. The handler returns as soon as the
 * print has begun, and a payload that does not read throws out of the handler before anything is
 * printed. The outcome comes later, from the client's completion callback, as a separate request.
 * That request carries the host's request id, a t/f flag and the percent-encoded reason.
 */
#include "PdfCommands.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "PageCommands.h"
#include "include/base/cef_logging.h"

namespace tavrel {

namespace {

// Accepts only text that std::stod consumes completely: "1.5" gives 1.5, but "1.5in" stops after 3
// of 5 characters, and "" or "abc" leave used at 0. Each of those throws invalid_argument naming
// the field.
double parseDecimal(const std::string& text, const char* name) {
  size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    // A stod failure (no digits, out of range) becomes the same not-fully-read case, so the caller
    // sees one message.
    used = 0;
  }
  if (text.empty() || used != text.size())
    throw std::invalid_argument(std::string(name) + " must be a decimal number");
  return value;
}

}  // namespace

PdfRequest parsePdfRequest(const std::string& payload) {
  const std::vector<std::string> f = splitString(payload, '|');
  // Exactly 19 fields, so a missing or extra separator is rejected before any field is converted.
  if (f.size() != 19) {
    throw std::invalid_argument(
        "print-pdf must be requestId|path|landscape|printBackground|scale|paperWidth|paperHeight|"
        "preferCssPageSize|marginType|top|right|bottom|left|pageRanges|displayHeaderFooter|"
        "headerTemplate|footerTemplate|taggedPdf|documentOutline");
  }
  PdfRequest request;
  request.requestId = parseUInt32(f[0]);
  request.path = percentDecode(f[1]);
  PdfSettings& s = request.settings;
  s.landscape = parseFlag(f[2]);
  s.printBackground = parseFlag(f[3]);
  s.scale = parseDecimal(f[4], "scale");
  s.paperWidth = parseDecimal(f[5], "paper width");
  s.paperHeight = parseDecimal(f[6], "paper height");
  s.preferCssPageSize = parseFlag(f[7]);
  s.marginType = parseInt(f[8]);
  s.marginTop = parseDecimal(f[9], "top margin");
  s.marginRight = parseDecimal(f[10], "right margin");
  s.marginBottom = parseDecimal(f[11], "bottom margin");
  s.marginLeft = parseDecimal(f[12], "left margin");
  s.pageRanges = percentDecode(f[13]);
  s.displayHeaderFooter = parseFlag(f[14]);
  s.headerTemplate = percentDecode(f[15]);
  s.footerTemplate = percentDecode(f[16]);
  s.generateTaggedPdf = parseFlag(f[17]);
  s.generateDocumentOutline = parseFlag(f[18]);
  return request;
}

void registerPdfCommands(MessageChannel& channel, const std::string& id,
                         CefRefPtr<BrowserClient> client) {
  // Both lambdas capture this pointer, not the reference, so the channel must still exist when a
  // print finishes and its outcome is sent.
  MessageChannel* const out = &channel;
  channel.registerHandler(
      "browser_print-pdf_" + id, [client, out, id](const std::string& payload, std::string&) {
        const PdfRequest request = parsePdfRequest(payload);
        const std::string command = "browser_onPdfPrinted_" + id;
        const std::string head = std::to_string(request.requestId);
        // The outcome body is the decimal id plus the flag, e.g. "7|t|" on success or "7|f|"
        // followed by the encoded reason. A send failure is only logged, since no command answer
        // is left to carry it.
        client->printToPdf(request.path, request.settings,
                           [out, command, head](bool ok, const std::string& reason) {
                             try {
                               out->sendRequest(command, head + (ok ? "|t|" : "|f|") +
                                                             percentEncode(reason));
                             } catch (const std::exception& e) {
                               LOG(WARNING) << "could not send " << command << ": " << e.what();
                             }
                           });
      });
}

void unregisterPdfCommands(MessageChannel& channel, const std::string& id) {
  // Removes only the command; a print already started still reports through the channel pointer
  // its callback captured.
  channel.unregisterHandler("browser_print-pdf_" + id);
}

}  // namespace tavrel
