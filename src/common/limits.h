#pragma once

#include <QtGlobal>

// Named limits that more than one folder uses, so each has one value. A
// limit only one folder knows stays beside the code that keeps it.
