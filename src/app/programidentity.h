#pragma once

// The program's name, version, icon and desktop entry for the application
// object: the task bar then shows the installed icon and groups the window
// with its desktop entry. Call once, right after QApplication is made.
void SetProgramIdentity();
