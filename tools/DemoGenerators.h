// The generators of the demo installation by name, each writing its files below the demo folder.
#pragma once
#include <string>
#include <vector>

namespace demo {

struct Generator
{
    const char* name;
    // Writes the generator's files (listed in tools/DemoOutputs.cmake) below the demo folder.
    bool (*run)(const std::string& demoDir, std::string* error);
};

const std::vector<Generator>& Generators();
// Null for an unknown name.
const Generator* FindGenerator(const char* name);

// The folder of the text sources some generators read (the project's data/ unless set).
const std::string& DemoSourceFolder();
void SetDemoSourceFolder(const std::string& folder);

} // namespace demo
