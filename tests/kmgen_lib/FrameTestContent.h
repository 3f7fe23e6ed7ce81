// A content of fixed-size boxes for frame tests: the text "40x10+5 20! 30" gives a 40 by 10 box
// followed by a gap of 5, a 20 by 10 box that ends its line, and a 30 by 10 box.
#pragma once
#include "kmgen_lib/_frame.h"

#include <cstdlib>
#include <sstream>
#include <string>

class BoxContent : public km::_frameContent
{
public:
    void elements_create() override
    {
        std::istringstream words(text_get() ? text_get() : "");
        std::string word;
        while (words >> word) {
            char* p = word.data();
            const int width = static_cast<int>(std::strtol(p, &p, 10));
            int height = 10, gap = 0;
            if (*p == 'x')
                height = static_cast<int>(std::strtol(p + 1, &p, 10));
            if (*p == '+')
                gap = static_cast<int>(std::strtol(p + 1, &p, 10));
            element_add(new km::_frameElement(static_cast<int16_t>(width), static_cast<int16_t>(height),
                                              static_cast<int16_t>(gap), *p == '!'));
        }
        ++createCalls;
    }

    int createCalls = 0;
};

inline km::_frameContent* MakeBoxContent()
{
    return new BoxContent;
}

// A content frame showing the given boxes.
inline km::_frame_contentFrame* BoxFrame(int16_t breakAt, const char* boxes, int16_t spacing = 0)
{
    auto* frame = new km::_frame_contentFrame(breakAt);
    auto* content = new BoxContent;
    content->text_set(boxes, -1);
    frame->content_set(content);
    frame->sSpacing = spacing;
    return frame;
}
