// What the query script's binding calls say, read without the page (see PageQueries.h): pure, and
// compiled into the runtime's unit tests as well.
#include <nlohmann/json.hpp>

#include "chromium/JsonFields.h"
#include "chromium/PageQueries.h"
#include "include/base/cef_logging.h"

namespace cefstandin {

using nlohmann::json;

const char kUnreadableQueryMessage[] = "the query could not be read";

QueryReport readQueryReport(const std::string& payload) {
  QueryReport report;
  const json message = parsePageReport(payload);
  if (!message.is_object()) {
    // The script writes "kind" and "id" first; the id then still names the query to fail.
    static const char kPrefix[] = R"({"kind":"query","id":)";
    if (!startsWith(payload, kPrefix))
      return report;
    size_t at = sizeof kPrefix - 1;
    long id = 0;
    while (at < payload.size() && payload[at] >= '0' && payload[at] <= '9' && id < 1000000000)
      id = id * 10 + (payload[at++] - '0');
    if (at < payload.size() && payload[at] == ',' && id > 0) {
      report.kind = QueryReport::kUnreadable;
      report.requestId = static_cast<int>(id);
    }
    return report;
  }
  const std::string kind = stringField(message, "kind");
  report.requestId = intField(message, "id", 0);
  if (kind == "query") {
    report.kind = QueryReport::kQuery;
    auto persistent = message.find("persistent");
    report.persistent = persistent != message.end() && persistent->is_boolean() &&
                        persistent->get<bool>();
    report.request = stringField(message, "request");
  } else if (kind == "cancel") {
    report.kind = QueryReport::kCancel;
  }
  return report;
}

void logQuerySetUpError(const std::string& error) {
  if (error.empty())
    return;
  // The page closing or navigating while the set-up is on its way is ordinary: the next document
  // gets the script from Page.addScriptToEvaluateOnNewDocument.
  if (error.find("Inspected target navigated or closed") != std::string::npos)
    VLOG(1) << "chromium engine: query set-up: " << error;
  else
    LOG(WARNING) << "chromium engine: query set-up: " << error;
}

}  // namespace cefstandin
