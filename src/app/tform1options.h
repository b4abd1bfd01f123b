#pragma once

#include "sitemap/harvestscan.h"

// What the window takes from its maker beside its folder; the defaults are
// the program's, tests set their own.
struct TForm1Options
{
    sitemap::HarvestScan scan = sitemap::HarvestScan::Best; // the harvest's block scan
};
