// A registration that stays in force until its last reference goes.
#ifndef CEF_INCLUDE_CEF_REGISTRATION_H_
#define CEF_INCLUDE_CEF_REGISTRATION_H_

#include "include/cef_base.h"

// Returned by the Add*Observer methods: the observer stays registered until this is destroyed.
class CefRegistration : public virtual CefBaseRefCounted {};

#endif  // CEF_INCLUDE_CEF_REGISTRATION_H_
