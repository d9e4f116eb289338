/*
 * Resolves a value class's field IDs from the class of an object handed in, and keeps them under a
 * global reference to that class until an object of another class arrives.
 */
#include "ValueFields.h"

#include "JNIHelper.h"
#include "ScopedLocalRef.h"

namespace tavrel {

ValueFields::ValueFields(std::initializer_list<Field> fields)
    : fields(fields), ids(fields.size(), nullptr) {}

const jfieldID* ValueFields::of(JNIEnv* env, jobject object) {
  ScopedLocalRef<jclass> cls(env, env->GetObjectClass(object));
  // Classes are compared by identity, so a same-named class from another loader gets a fresh
  // lookup.
  if (!resolvedClass || !env->IsSameObject(resolvedClass, cls.get())) {
    if (resolvedClass)
      env->DeleteGlobalRef(resolvedClass);
    resolvedClass = static_cast<jclass>(env->NewGlobalRef(cls.get()));
    complete = true;
    for (size_t i = 0; i < fields.size(); ++i) {
      ids[i] = JNIHelper::resolveField(env, cls.get(), fields[i].name, fields[i].signature);
      complete = complete && ids[i];
    }
  }
  return complete ? ids.data() : nullptr;
}

void ValueFields::release(JNIEnv* env) {
  if (resolvedClass)
    env->DeleteGlobalRef(resolvedClass);
  resolvedClass = nullptr;
}

}  // namespace tavrel
