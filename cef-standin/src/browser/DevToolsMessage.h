// Reading the DevTools messages a client sends (SendDevToolsMessage) and writing the ones it gets.
#ifndef TAVREL_STANDIN_BROWSER_DEVTOOLSMESSAGE_H_
#define TAVREL_STANDIN_BROWSER_DEVTOOLSMESSAGE_H_

#include <string>

namespace cefstandin {

// One method call: its id, method name and the "params" dictionary as the client wrote it ("{}"
// when absent).
struct DevToolsCall {
  int id = 0;
  std::string method;
  std::string paramsJson = "{}";
};

// Pure: reads `message` (UTF-8 JSON). False, with the reason in `error`, unless it is exactly one
// JSON object with an integer "id", a string "method" (without escapes) and, if present, an object
// "params"; other members are ignored, as DevTools ignores them.
bool readDevToolsCall(const std::string& message, DevToolsCall& call, std::string& error);

// The whole messages observers get: {"id":..,"result":..} or {"id":..,"error":..}, and
// {"method":..,"params":..}. `json` is inserted as it is.
std::string devToolsResultMessage(int id, bool success, const std::string& json);
std::string devToolsEventMessage(const std::string& method, const std::string& paramsJson);

// `text` as a JSON string literal, quotes included.
std::string jsonQuoted(const std::string& text);

}  // namespace cefstandin

#endif  // TAVREL_STANDIN_BROWSER_DEVTOOLSMESSAGE_H_
