#pragma once

#include "app/errorbox.h"

// What a caller may choose about the window beyond its folder: the seams
// that tests use in place of the real thing.
struct TForm1Options
{
    // Shows every error a command ends with.
    ErrorBoxFunction errorBox = &ShowModalErrorBox;
};
