#pragma once

#include <QString>

#include <vector>

// The median and the range of one figure over several fresh processes.
struct Spread
{
    double median = 0;
    double low = 0;
    double high = 0;
    bool valid = false; // false: no figure came
};

// Negative values stand for figures that did not come and are left out.
Spread SpreadOf(std::vector<double> values);

// "412.3 ms (398.0–450.1)", or "n/a".
QString SpreadText(const Spread &spread, const char *unit);
