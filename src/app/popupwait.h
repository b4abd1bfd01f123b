#pragma once

// Qt's menus and drop-down lists open without a loop of their own, so a ping
// run's pause would end under an open one and the next request would freeze
// it. This waits until no popup is open any more (or the program is ending).
void WaitWhilePopupOpen();
