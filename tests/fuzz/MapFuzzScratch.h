// Older name of the scratch-folder helper, kept while work that includes it is landing.
#pragma once
#include "FuzzScratch.h"
namespace mapfuzz = kmfuzz;
