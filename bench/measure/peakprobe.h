#pragma once

// The peak resident memory of this process from the probe's construction
// on, above the resident memory then. Linux 4.0 and later start a new peak
// through /proc/self/clear_refs; the allocator's free pages are given back
// first, so the start is what the process really holds.
class PeakProbe
{
public:
    PeakProbe();

    // Megabytes above the start; -1 when no new peak could be started.
    double aboveMb() const;

private:
    long long m_startKb = -1;
    bool m_valid = false;
};
