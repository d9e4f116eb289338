// The standalone program's command that prints a browser's page to PDF, and the request that
// carries the outcome to the host.
#ifndef TAVREL_NATIVE_STANDALONE_PDFCOMMANDS_H_
#define TAVREL_NATIVE_STANDALONE_PDFCOMMANDS_H_

#include <cstdint>
#include <string>

#include "BrowserClient.h"
#include "MessageChannel.h"

namespace tavrel {

// One print as the host asks it.
struct PdfRequest {
  uint32_t requestId = 0;  // the host's, echoed in the outcome
  std::string path;        // UTF-8
  PdfSettings settings;
};

// Reads "browser_print-pdf_"'s payload: `requestId|path|landscape|printBackground|scale|
// paperWidth|paperHeight|preferCssPageSize|marginType|top|right|bottom|left|pageRanges|
// displayHeaderFooter|headerTemplate|footerTemplate|taggedPdf|documentOutline`; flags t/f,
// numbers decimal (inches; 0 for CEF's default), path, ranges and templates percent-encoded
// UTF-8. Throws std::invalid_argument when it does not read; the values are checked by the core.
PdfRequest parsePdfRequest(const std::string& payload);

// Registers, for browser `id` (reader thread; the handler holds a reference to the client):
//   "browser_print-pdf_" + id  payload as above. Answered at once: empty when the print began,
//       an error answer (nothing printed, no outcome request) for a payload that does not read,
//       a path that is not absolute or has no writable directory, or bad settings. The outcome
//       follows as the request "browser_onPdfPrinted_" + id with `requestId|ok|reason`, ok t/f,
//       the reason percent-encoded (empty on success). A host that never prints hears none.
void registerPdfCommands(MessageChannel& channel, const std::string& id,
                         CefRefPtr<BrowserClient> client);
void unregisterPdfCommands(MessageChannel& channel, const std::string& id);

}  // namespace tavrel

#endif  // TAVREL_NATIVE_STANDALONE_PDFCOMMANDS_H_
