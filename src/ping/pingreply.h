#pragma once

#include "workspace/linelistfile.h"

#include <QString>

namespace ping {

// What one ping achieved.
enum class PingResult {
    Accepted, // the service took it
    Refused, // the service answered, but not with a success
    Failed // the request itself failed (no answer to read)
};

struct PingOutcome
{
    PingResult result = PingResult::Failed;
    QString message;
    bool operator==(const PingOutcome &) const = default;
};

// Reads the reply text of a successful request as an XML-RPC method response
// (the weblogUpdates.ping convention: a struct with "flerror" and "message").
// A struct with flerror false, or without flerror, is accepted with its
// message; flerror true is refused with its message; a <fault> is refused with
// its faultString and "(faultCode)"; anything that is not a well-formed
// method response is refused with "Antwort ist keine XML-RPC-Antwort".
// Entities declared in a DOCTYPE are never expanded.
PingOutcome ReadPingReply(const QString &replyText);

// A message as one log line: the record's rule (CR LF, CR and LF each a blank).
using workspace::FlattenLineBreaks;

// The message of a reply that cannot be read.
inline const QString NotXmlRpcMessage = QStringLiteral("Antwort ist keine XML-RPC-Antwort");

} // namespace ping
