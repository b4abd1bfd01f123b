#include "sitemap/harvest.h"

#include "common/apperror.h"

HarvestResult HarvestSitemapText(const QString &)
{
    throw AppError(QStringLiteral("Noch nicht eingebaut"));
}

HarvestResult HarvestSitemapFile(const QString &)
{
    throw AppError(QStringLiteral("Noch nicht eingebaut"));
}
