// The readable text form of the item data base (data/items/tkdb.txt), turned into "tkdb.idb" by
// the item data base writer.
//
//   cols;<count>                      the column count (once, before everything else)
//   col;<column>;<name>               a column's name (columns without one are named c<column>)
//   row;<row>;<name>                  starts a row; rows come in rising order, rows left out stay
//                                     empty
//   <column>;<kind>;<value>[;<value>...]
//                                     a cell of the current row; kind i (integer), f (float) or
//                                     s (text); more than one value makes a list of that kind
// "//" starts a comment; blanks around fields are removed.
#pragma once
#include "kmgen_lib/itemDbWriter.h"

#include <memory>
#include <string>

namespace demo {

// Parses the text; on an error the reason comes back as "<label>:<line>: <reason>".
std::unique_ptr<km::CItemDbWriter> ParseItemDbText(const std::string& text, const std::string& label,
                                                   std::string* error);
// Reads the text file and writes the data base file; false with a reason (and no file written).
bool BuildItemDbFile(const std::string& textPath, const std::string& outPath, std::string* error);

} // namespace demo
