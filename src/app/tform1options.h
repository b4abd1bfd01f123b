#pragma once

// What a window takes from outside: tests shorten the pauses of a ping run.
struct TForm1Options
{
    // Every pause of a ping run lasts its time times this (0: no pause).
    double pauseScale = 1.0;
};
