/*
 * Joins a request head's parts into one byte array, copying each just as the caller stored it.
 */
#include "http/requesthead.h"

namespace http {

QByteArray RequestHead::toBytes() const
{
    QByteArray head = method + ' ' + target + ' ' + version + "\r\n";
    for (const Field &field : fields) {
        if (field.second.isEmpty())
            continue;
        head += field.first + ": " + field.second + "\r\n";
    }
    head += "\r\n";
    return head;
}

} // namespace http
