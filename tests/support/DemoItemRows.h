// The demo's item data base text with rows added, replaced or extended, for fixture installations: the text
// keeps its rows in rising order, so it is cut into row blocks and written again.
#pragma once
#include <map>
#include <sstream>
#include <string>

namespace testsupport {

inline std::string WithRows(const std::string& text, const std::map<int, std::string>& extra)
{
    std::string head;
    std::map<int, std::string> rows;
    int current = -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("row;", 0) == 0)
            current = std::stoi(line.substr(4));
        (current < 0 ? head : rows[current]) += line + "\n";
    }
    // A whole row (its "row;" line first) takes the place of the demo's row of that number; cells
    // alone join it.
    for (const auto& [row, cells] : extra)
        if (cells.rfind("row;", 0) == 0)
            rows[row] = cells;
        else
            rows[row] += cells;
    std::string out = head;
    for (const auto& [row, cells] : rows)
        out += cells;
    return out;
}

} // namespace testsupport
