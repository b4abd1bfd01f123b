#pragma once

namespace ping {

// The pause between two pings: handles every event of the application (user
// input, timers, posted work, so any window command can run inside it) and
// returns no earlier than ms milliseconds after the call. A command that is
// still running at the deadline (a modal box, an open menu) prolongs it until
// that command returns. It sleeps in the event dispatcher; it never polls.
// With ms <= 0 it returns at once and handles nothing.
void WaitProcessingMessages(int ms);

} // namespace ping
