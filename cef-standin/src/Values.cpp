// Value lists and process messages: plain data under a lock.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "include/cef_process_message.h"
#include "include/cef_values.h"

namespace cefstandin {
namespace {

// One list slot. `type` says which field holds the value; the other fields keep their defaults.
struct Value {
  CefValueType type = VTYPE_NULL;
  bool boolean = false;
  int integer = 0;
  double real = 0;
  std::u16string text;
};

// Thread safety: every member under `lock`.
class ListValueImpl : public CefListValue {
 public:
  ListValueImpl() = default;
  explicit ListValueImpl(std::vector<Value> values) : values(std::move(values)) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  // Copied under the lock, so the new list is a snapshot. Slots hold only plain fields, so the two
  // lists share no storage.
  CefRefPtr<CefListValue> Copy() override {
    std::lock_guard<std::mutex> guard(lock);
    return new ListValueImpl(values);
  }
  bool SetSize(size_t size) override {
    std::lock_guard<std::mutex> guard(lock);
    // Growing adds slots of type VTYPE_NULL; shrinking drops the tail.
    values.resize(size);
    return true;
  }
  size_t GetSize() override {
    std::lock_guard<std::mutex> guard(lock);
    return values.size();
  }
  bool Clear() override { return SetSize(0); }
  CefValueType GetType(size_t index) override { return get(index).type; }
  // `get` returns a copy taken under the lock. A slot of another type reads as false, 0 or an
  // empty string rather than being converted.
  bool GetBool(size_t index) override {
    Value v = get(index);
    return v.type == VTYPE_BOOL && v.boolean;
  }
  int GetInt(size_t index) override {
    Value v = get(index);
    return v.type == VTYPE_INT ? v.integer : 0;
  }
  double GetDouble(size_t index) override {
    Value v = get(index);
    // An int slot is widened: after SetInt(0, 3), GetDouble(0) gives 3.0. Any other type gives 0.
    return v.type == VTYPE_DOUBLE ? v.real : v.type == VTYPE_INT ? v.integer : 0;
  }
  CefString GetString(size_t index) override {
    Value v = get(index);
    return v.type == VTYPE_STRING ? CefString(v.text) : CefString();
  }
  bool SetNull(size_t index) override { return set(index, Value()); }
  bool SetBool(size_t index, bool value) override {
    Value v;
    v.type = VTYPE_BOOL;
    v.boolean = value;
    return set(index, std::move(v));
  }
  bool SetInt(size_t index, int value) override {
    Value v;
    v.type = VTYPE_INT;
    v.integer = value;
    return set(index, std::move(v));
  }
  bool SetDouble(size_t index, double value) override {
    Value v;
    v.type = VTYPE_DOUBLE;
    v.real = value;
    return set(index, std::move(v));
  }
  bool SetString(size_t index, const CefString& value) override {
    Value v;
    v.type = VTYPE_STRING;
    v.text = value.ToString16();
    return set(index, std::move(v));
  }

 private:
  // An index past the end reports VTYPE_INVALID, so GetType tells a missing slot from a null one.
  Value get(size_t index) {
    std::lock_guard<std::mutex> guard(lock);
    if (index >= values.size()) {
      Value invalid;
      invalid.type = VTYPE_INVALID;
      return invalid;
    }
    return values[index];
  }
  // Setting past the end grows the list. On a list of size 2, SetInt(5, 1) makes it size 6 with
  // slots 2 to 4 null.
  bool set(size_t index, Value value) {
    std::lock_guard<std::mutex> guard(lock);
    if (index >= values.size())
      values.resize(index + 1);
    values[index] = std::move(value);
    return true;
  }

  std::mutex lock;
  std::vector<Value> values;

  IMPLEMENT_REFCOUNTING(ListValueImpl);
};

// Immutable name; the argument list is its own thread-safe object.
class ProcessMessageImpl : public CefProcessMessage {
 public:
  // The name is kept as UTF-16. The argument list is shared, not copied.
  ProcessMessageImpl(const CefString& name, CefRefPtr<CefListValue> arguments)
      : name(name.ToString16()), arguments(std::move(arguments)) {}

  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefProcessMessage> Copy() override {
    // The argument list is deep-copied through its own Copy, so changing the copy's arguments
    // leaves this message's list as it was.
    return new ProcessMessageImpl(CefString(name), arguments->Copy());
  }
  CefString GetName() override { return CefString(name); }
  // Returns the message's own list, so the caller's changes are what the message carries.
  CefRefPtr<CefListValue> GetArgumentList() override { return arguments; }

 private:
  const std::u16string name;
  const CefRefPtr<CefListValue> arguments;

  IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace
}  // namespace cefstandin

CefRefPtr<CefListValue> CefListValue::Create() {
  return new cefstandin::ListValueImpl();
}

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  // Each new message starts with an empty list of its own.
  return new cefstandin::ProcessMessageImpl(name, CefListValue::Create());
}
