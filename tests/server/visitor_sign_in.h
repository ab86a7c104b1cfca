#pragma once
// The visitor chain of the tests that need somebody signed in: installation sign-in, a new
// visitor, its login-on and sign-in, each message made once the one before has changed the
// security context. 0 when signed in (at once when somebody already is); else the failing
// request's code with its text (or "Network error") in error.

#include <string>

int SignInNewVisitor(std::string &error);
