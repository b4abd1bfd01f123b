#pragma once

#include "app/errorbox.h"
#include "http/httpclient.h"

// What a caller may choose about the window beyond its folder: the seams
// that tests use in place of the real thing.
struct TForm1Options
{
    // Shows every error a command ends with.
    ErrorBoxFunction errorBox = &ShowModalErrorBox;
    // Limits, time-outs and extra trust of the window's HTTP client.
    http::HttpClientOptions http;
};
