#pragma once

#include <QByteArray>

// The gzip form (RFC 1952) of some bytes, one member, for tests that feed
// compressed sitemaps and bodies. Empty when zlib refuses, which no test
// input makes it do.
QByteArray gzip(const QByteArray &plain);
