#pragma once

// The machine the figures come from, on one line after when: nproc, the
// load average and what first touching fresh memory costs (other programs
// on a shared machine slow the figures down; this line shows how much).
void PrintMachineLine(const char *when);
