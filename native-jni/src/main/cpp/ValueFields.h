// Field IDs of a Java value class (Rectangle, ScreenInfo, Point) taken from the objects a peer
// returns, never looked up by class name: an application whose peer and value classes live in a
// class loader of their own (plugins) is served like any other.
#ifndef TAVREL_NATIVE_JNI_VALUE_FIELDS_H_
#define TAVREL_NATIVE_JNI_VALUE_FIELDS_H_

#include <jni.h>

#include <initializer_list>
#include <vector>

namespace tavrel {

// Not thread-safe: each render handler owns its own and uses it on CEF's UI thread only. Remembers
// the class of the last object it resolved; an object of another class (the same name from
// another loader, or a subclass) is resolved afresh, so a failed lookup is logged once per class.
class ValueFields {
 public:
  struct Field {
    const char* name;
    const char* signature;
  };

  explicit ValueFields(std::initializer_list<Field> fields);
  ValueFields(const ValueFields&) = delete;
  ValueFields& operator=(const ValueFields&) = delete;

  // The field IDs for `object`'s class, in the order given to the constructor, or null when one of
  // them does not exist there (logged by the lookup). `object` must not be null. The pointer is
  // valid until the next call.
  const jfieldID* of(JNIEnv* env, jobject object);

  // Gives back the class reference; call before destruction, with any thread's environment.
  void release(JNIEnv* env);

 private:
  const std::vector<Field> fields;
  std::vector<jfieldID> ids;
  jclass resolvedClass = nullptr;  // global reference to the class `ids` belong to
  bool complete = false;           // every field was found in resolvedClass
};

}  // namespace tavrel

#endif  // TAVREL_NATIVE_JNI_VALUE_FIELDS_H_
