// The one test object that knows the folders of this checkout and its build tree.
#include "support/CheckoutPaths.h"

#include "CheckoutPathsConfig.h"

#include <map>
#include <mutex>
#include <string>

namespace testsupport {

namespace {

const char* Joined(const char* base, const char* relative)
{
    static std::mutex lock;
    static std::map<std::string, std::string> paths;
    const std::lock_guard<std::mutex> hold(lock);
    const std::string key = std::string(base) + "/" + relative;
    return paths.try_emplace(key, key).first->second.c_str();
}

} // namespace

const char* CheckoutPath(const char* relative)
{
    return Joined(KM_CHECKOUT_DIR, relative);
}

const char* BuildPath(const char* relative)
{
    return Joined(KM_BUILD_TREE_DIR, relative);
}

} // namespace testsupport
