#pragma once

#include <QString>
#include <QStringList>

// The 13 built-in ping services in their fixed order, written out (entries 3
// to 5 are one service under three national domains): what a fresh
// workspace's "support/pings.txt" and the service list must hold.
inline const QStringList BuiltinServicesLiteral = {
        QStringLiteral("http://rpc.pingomatic.com/"),
        QStringLiteral("http://ping.blo.gs/"),
        QStringLiteral("http://blogsearch.google.com/ping/RPC2"),
        QStringLiteral("http://blogsearch.google.de/ping/RPC2"),
        QStringLiteral("http://blogsearch.google.co.uk/ping/RPC2"),
        QStringLiteral("http://rpc.weblogs.com/RPC2"),
        QStringLiteral("http://ping.feedburner.com/"),
        QStringLiteral("http://ping.bloggers.jp/rpc/"),
        QStringLiteral("http://rpc.technorati.com/rpc/ping"),
        QStringLiteral("http://api.moreover.com/RPC2"),
        QStringLiteral("http://www.blogsnow.com/ping"),
        QStringLiteral("http://xping.pubsub.com/ping/"),
        QStringLiteral("http://www.blogpeople.net/ping/rpc2"),
};
