#pragma once

#include "app/errorbox.h"
#include "app/infobox.h"
#include "http/httpclient.h"

#include <QString>

#include <functional>

// What a caller may choose about the window beyond its folder: the seams
// that tests use in place of the real thing.
struct TForm1Options
{
    // Shows every error a command ends with.
    ErrorBoxFunction errorBox = &ShowModalErrorBox;
    // Tells where a new IndexNow key file lies and where it must go.
    InfoBoxFunction infoBox = &ShowModalInfoBox;
    // Makes the key of "IndexNow-Schlüssel erzeugen"; empty: a random one.
    std::function<QString()> makeIndexNowKey;
    // Limits, time-outs and extra trust of the window's HTTP client.
    http::HttpClientOptions http;
};
