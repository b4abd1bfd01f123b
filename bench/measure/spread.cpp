/*
 * Reduces repeated measurements to a median with its range, then formats them as text; valid
 * carries the no-figures case from SpreadOf to SpreadText.
 */
#include "measure/spread.h"

#include <algorithm>

Spread SpreadOf(std::vector<double> values)
{
    Spread spread;
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Needs the sorted order: 1, 3, 5 gives 3, and 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    spread.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    spread.low = values.front();
    spread.high = values.back();
    spread.valid = true;
    return spread;
}

QString SpreadText(const Spread &spread, const char *unit)
{
    if (!spread.valid)
        return QStringLiteral("n/a");
    return QStringLiteral("%1 %2 (%3–%4)")
            .arg(spread.median, 0, 'f', 1)
            .arg(QString::fromLatin1(unit))
            .arg(spread.low, 0, 'f', 1)
            .arg(spread.high, 0, 'f', 1);
}
