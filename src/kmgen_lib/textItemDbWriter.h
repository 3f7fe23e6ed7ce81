// Writer of text data base files in the ';'-separated form CTextItemDb parses.
#pragma once
#include "kmgen_lib/_exception.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace km {

class CTextItemDbWriter
{
public:
    explicit CTextItemDbWriter(int columns);

    // A property of one text. Line feeds are written as "\n", for readers that ask for the conversion.
    void setText(int item, int property, std::string text);
    // A property of two or more elements; an element written by reference() stands for another one.
    void setList(int item, int property, std::vector<std::string> elements);
    // The element text of a reference to element `element` of property `property` of the same item.
    static std::string reference(int property, int element);

    // The file's text; false with a reason when a text cannot be written so that it reads back.
    bool build(std::string& out);
    // Writes beside the target and renames over it.
    bool write(const char* fileName);
    const char* getErrorText() const { return errorText.get(); }

private:
    struct Property
    {
        bool isList = false;
        std::vector<std::string> values;
    };

    bool appendValue(std::string& line, const std::string& value, bool isLast, int item, int property);

    int columns;
    std::map<int, std::map<int, Property>> items;
    _errorText errorText;
};

} // namespace km
