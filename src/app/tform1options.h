#pragma once

#include "app/errorbox.h"
#include "app/infobox.h"
#include "http/httpclient.h"
#include "sitemap/harvestscan.h"

#include <QString>

#include <functional>

// What a caller may choose about the window beyond its folder: the seams
// that tests use in place of the real thing.
struct TForm1Options
{
    // Shows every error a command ends with; empty: the real box, over the
    // window.
    ErrorBoxFunction errorBox;
    // Tells where the IndexNow key file lies and where it must go; empty:
    // the real box, over the window.
    InfoBoxFunction infoBox;
    // Makes the key of "IndexNow-Schlüssel erzeugen"; empty: a random one.
    std::function<QString()> makeIndexNowKey;
    // Every pause of a ping run lasts its time times this (0: no pause).
    double pauseScale = 1.0;
    // Limits, time-outs and extra trust of the window's HTTP client.
    http::HttpClientOptions http;
    // The harvest's block scan.
    sitemap::HarvestScan scan = sitemap::HarvestScan::Best;
};
