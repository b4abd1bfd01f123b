/*
 * Picks the writer by the stored form, so ASCII bytes reach the disk without being encoded again.
 */
#include "sitemap/splittext.h"

#include "workspace/linelistfile.h"

namespace sitemap {

void SplitText::saveScratchFile(const QString &path) const
{
    if (m_isAscii)
        workspace::SaveScratchAsciiFile(path, m_ascii);
    else
        workspace::SaveScratchLineListFile(path, m_text);
}

} // namespace sitemap
