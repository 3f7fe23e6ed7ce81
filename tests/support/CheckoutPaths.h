// Where the checkout and the build tree lie, known at run time only: a test's object is the same
// wherever the checkout was compiled, so the compiler cache serves it to another checkout.
#pragma once

namespace testsupport {

// <checkout>/<relative>, kept for the whole run.
const char* CheckoutPath(const char* relative);
// <build tree>/<relative>, kept for the whole run.
const char* BuildPath(const char* relative);

} // namespace testsupport
