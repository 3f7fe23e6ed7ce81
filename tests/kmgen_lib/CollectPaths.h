// A file-listing callback that collects each path it is given into the std::vector<std::string>
// its user pointer names.
#pragma once
#include <string>
#include <vector>

namespace kmgentest {

inline void CollectPath(const char* path, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(path);
}

} // namespace kmgentest
