#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>

namespace http {

// One request head (RFC 9112, 3 and 5): the request line, the header lines
// in the order given and the empty line, each ended by CR LF. A header whose
// value is empty is left out; the caller decides the order and the names.
struct RequestHead
{
    using Field = QPair<QByteArray, QByteArray>;

    QByteArray method;
    QByteArray target;
    QByteArray version; // "HTTP/1.1"
    QList<Field> fields;

    QByteArray toBytes() const;
};

} // namespace http
