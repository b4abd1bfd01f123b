#include "cli/terminalharvestview.h"

void TerminalHarvestView::setTitle(const QString &suffix)
{
    // " 12 Links gefunden" ends a harvest; " Lade Sitemap 3 von 12" is on the way.
    if (suffix.endsWith(QStringLiteral(" Links gefunden")))
        m_finished = true;
}
