/*
 * Carries bytes over one plain or TLS connection while keeping the program responsive. A plain
 * connection lives in m_fd and is driven by non-blocking system calls, a TLS one in m_socket; at
 * most one of them is set, and most methods branch on that. Every blocking step ends in
 * waitUntil(), which runs a local event loop and asks the wait hook on each tick, so a cancel can
 * surface as an exception from open(), write() or read(). open() always starts from close(), and
 * failureText() needs the error state that the failed call left behind.
 */
#include "http/connection.h"

#include "common/apperror.h"
#include "http/socketerror.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace http {

namespace {

constexpr qint64 SocketReadBufferBytes = qint64(256) * 1024;

// An expired deadline gives 0. The clamp also turns the -1 that Qt returns for a deadline without
// end into 0, so no negative time reaches a timer.
int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

QString CancelledText()
{
    return QStringLiteral("Abgebrochen.");
}

Connection::Connection(QList<QSslCertificate> extraAuthorities)
    : m_extraAuthorities(std::move(extraAuthorities))
{ }

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_socket) {
        // Disconnected first, so that abort() cannot run the lambdas of openTls() and change the
        // error state during the teardown.
        m_socket->disconnect();
        m_socket->abort();
        m_socket.reset();
    }
    // The watch descriptor is a duplicate that Qt does not know of; until it is closed too, the
    // kernel keeps the TCP socket alive.
    if (m_tlsWatchFd >= 0) {
        ::close(m_tlsWatchFd);
        m_tlsWatchFd = -1;
    }
}

bool Connection::isOpen() const
{
    if (m_socket)
        return m_socket->state() == QAbstractSocket::ConnectedState;
    return m_fd >= 0 && !m_closedByPeer;
}

bool Connection::serves(const QString &host, int port, bool tls) const
{
    if (!isOpen() || m_host != host || m_port != port || m_tls != tls)
        return false;
    if (m_socket)
        return m_socket->bytesAvailable() == 0;
    // Nothing unread, and not closed or reset by the peer meanwhile.
    char probe = 0;
    // Peeking leaves the data in place. A result of 0 means the peer has closed, 1 means unread
    // bytes, and an error such as ECONNRESET a dead connection; only "would block" shows an idle
    // one that can take a new request.
    const ssize_t n = ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

void Connection::wake()
{
    if (m_loop)
        m_loop->quit();
}

Connection::WaitMode Connection::askWaitHook()
{
    const WaitMode mode = m_waitPolicy.ask();
    if (mode == WaitMode::Cancel) {
        // Closed before throwing, so that a connection with a half-read answer can never be
        // reused.
        close();
        throw AppError(CancelledText(), AppError::Kind::Cancelled);
    }
    return mode;
}

// While data keep coming no wait runs; the hook is still asked every tick,
// and the window repaints (and its dialog takes input) in between.
void Connection::stayResponsive()
{
    if (m_waitPolicy.tickDue())
        WaitPolicy::handleEvents(askWaitHook());
}

Connection::Waited Connection::waitUntil(int ms, const std::function<bool()> &ready, QObject *source)
{
    // A condition that already holds returns without asking the hook, which is why the read paths
    // call stayResponsive() themselves.
    if (ready())
        return Waited::Ready;
    QEventLoop loop;
    // Waits can nest when the hook or an event starts another one. wake() then quits the innermost
    // loop, and the guard puts the outer one back even when an exception leaves this function.
    QEventLoop *outer = std::exchange(m_loop, &loop);
    const auto restore = qScopeGuard([this, outer] { m_loop = outer; });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The tick ends the loop without ending the wait: control returns to the while condition and
    // the hook is asked again. Only the single-shot timer, inactive once it has fired, marks the
    // time-out.
    tick.start(WaitPolicy::TickMs);
    if (auto *s = qobject_cast<QSslSocket *>(source)) {
        QObject::connect(s, &QIODevice::readyRead, &loop, &QEventLoop::quit);
        QObject::connect(s, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
        QObject::connect(s, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        QObject::connect(s, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
        // Each piece written starts the time anew, so a long upload times out only when it stalls
        // for ms, not for its total length.
        QObject::connect(s, &QIODevice::bytesWritten, &timer, [&timer, ms] { timer.start(ms); });
    }
    timer.start(ms);
    // Once the program is ending the wait ends instead of spinning.
    while (!ready() && timer.isActive()) {
        if (!WaitPolicy::run(loop, askWaitHook()))
            break;
    }
    // Asked once more, so that input arriving together with the time-out still counts as ready.
    return ready() ? Waited::Ready : Waited::TimedOut;
}

void Connection::open(const QString &host, int port, bool tls, int connectMs)
{
    close();
    m_host = host;
    m_port = port;
    m_tls = tls;
    m_closedByPeer = false;
    m_errno = 0;
    if (tls)
        openTls(host, port, connectMs);
    else
        openPlain(host, port, connectMs);
}

// Waits until the plain socket is readable (or writable); false on time-out.
bool Connection::waitForSocket(bool forWriting, int ms)
{
    bool fired = false;
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd),
                                                   forWriting ? QSocketNotifier::Write : QSocketNotifier::Read);
    // The lambda refers to the local flag. Both ways out destroy the notifier first: the reset
    // below, and close() when the hook cancels.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this, &fired] {
        fired = true;
        // A socket notifier keeps firing while the socket stays ready, so it is switched off after
        // the first event.
        m_notifier->setEnabled(false);
        wake();
    });
    const Waited waited = waitUntil(ms, [&fired] { return fired; });
    m_notifier.reset();
    return waited == Waited::Ready;
}

void Connection::openPlain(const QString &host, int port, int connectMs)
{
    // One deadline covers the lookup and all addresses: with connectMs 10000 and a lookup of 4000
    // ms, the connects share the remaining 6000.
    const QDeadlineTimer deadline(connectMs);
    QList<QHostAddress> addresses;
    if (const QHostAddress literal(host); !literal.isNull()) {
        addresses = {literal};
    } else {
        bool done = false;
        QHostInfo info;
        // The lookup's callback writes to locals of this block. Destroying the context on a
        // time-out or cancel keeps a late result from reaching them.
        QObject context;
        QHostInfo::lookupHost(host, &context, [this, &done, &info](const QHostInfo &result) {
            info = result;
            done = true;
            wake();
        });
        if (waitUntil(connectMs, [&done] { return done; }) == Waited::TimedOut)
            throw AppError(SocketErrorText(WsaTimedOut));
        addresses = info.addresses();
        if (info.error() != QHostInfo::NoError || addresses.isEmpty())
            throw AppError(SocketErrorText(WsaHostNotFound));
    }

    int lastError = ECONNREFUSED;
    for (const QHostAddress &address : std::as_const(addresses)) {
        sockaddr_storage storage{};
        socklen_t size = 0;
        if (address.protocol() == QAbstractSocket::IPv6Protocol) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(quint16(port));
            const Q_IPV6ADDR bytes = address.toIPv6Address();
            std::copy(std::begin(bytes.c), std::end(bytes.c), in6->sin6_addr.s6_addr);
            in6->sin6_scope_id = address.scopeId().toUInt();
            size = sizeof(sockaddr_in6);
        } else {
            auto *in4 = reinterpret_cast<sockaddr_in *>(&storage);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(quint16(port));
            // Qt gives the IPv4 address in host byte order, the socket call wants network order.
            in4->sin_addr.s_addr = htonl(address.toIPv4Address());
            size = sizeof(sockaddr_in);
        }
        m_fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_fd < 0) {
            lastError = errno;
            continue;
        }
        int result = ::connect(m_fd, reinterpret_cast<sockaddr *>(&storage), size);
        if (result < 0 && errno == EINPROGRESS) {
            if (!waitForSocket(true, remainingMs(deadline))) {
                close();
                // A time-out ends the whole attempt, since the shared deadline leaves nothing for
                // further addresses; other errors move on to the next one.
                throw AppError(SocketErrorText(WsaTimedOut));
            }
            int error = 0;
            socklen_t errorSize = sizeof error;
            // Writable only means that the attempt has ended. SO_ERROR tells how: 0 is connected,
            // anything else is the reason, copied to errno so that both failure paths are read
            // alike below.
            getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &errorSize);
            result = error == 0 ? 0 : -1;
            errno = error;
        }
        if (result == 0)
            return;
        // Saved before close(), whose system call may overwrite errno.
        lastError = errno;
        close();
    }
    throw AppError(SocketErrorTextOfErrno(lastError));
}

void Connection::openTls(const QString &host, int port, int connectMs)
{
    m_socket = std::make_unique<QSslSocket>();
    // With a full buffer Qt stops reading, and TCP slows the sender down, so a large download does
    // not pile up in memory.
    m_socket->setReadBufferSize(SocketReadBufferBytes);
    m_hasError = false;
    m_resetSeen = false;
    m_sslErrors.clear();
    QSslSocket *s = m_socket.get();
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
        // The reset is looked for at the moment of the report, because Qt gives the same error for
        // an orderly close.
        if (e == QAbstractSocket::RemoteHostClosedError && closedByReset())
            m_resetSeen = true;
        if (!m_hasError) {
            m_hasError = true;
            m_error = e;
        }
    });
    // Qt closes its descriptor before it reports the end, and reports a reset
    // like an orderly close. A second descriptor of the same socket keeps the
    // kernel's TCP state readable: CLOSE after RST, CLOSE_WAIT after FIN.
    QObject::connect(s, &QAbstractSocket::connected, s,
                     [this, s] { m_tlsWatchFd = ::fcntl(int(s->socketDescriptor()), F_DUPFD_CLOEXEC, 0); });
    // When the RST has come with the last data, it shows while those are read.
    QObject::connect(s, &QIODevice::readyRead, s, [this] {
        if (closedByReset())
            m_resetSeen = true;
    });
    QObject::connect(s, &QSslSocket::sslErrors, s, [this](const QList<QSslError> &errors) { m_sslErrors += errors; });

    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Setting the list replaces the default one, so the system's authorities have to be named
    // again beside the extra ones.
    if (!m_extraAuthorities.isEmpty())
        config.setCaCertificates(QSslConfiguration::systemCaCertificates() + m_extraAuthorities);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    s->setSslConfiguration(config);
    s->connectToHostEncrypted(host, quint16(port), host);
    const Waited waited = waitUntil(
            connectMs, [this, s] { return m_hasError || s->isEncrypted(); }, s);
    // Checked before the time-out, so that a certificate or socket error keeps its own text.
    if (m_hasError)
        throw AppError(failureText());
    if (waited == Waited::TimedOut) {
        close();
        throw AppError(SocketErrorText(WsaTimedOut));
    }
}

void Connection::write(const QByteArray &bytes, int waitMs)
{
    if (m_socket) {
        // This only queues the bytes; Qt sends them while an event loop runs, normally in the wait
        // of the next read(). waitMs is not used here.
        m_socket->write(bytes);
        return;
    }
    qsizetype sent = 0;
    while (sent < bytes.size() && m_fd >= 0) {
        // A send may take only part: if 60000 of 100000 bytes go out, the next one starts at
        // 60000. MSG_NOSIGNAL turns the SIGPIPE of a closed connection, which would end the
        // program, into an error.
        const ssize_t n
                = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitForSocket(true, waitMs)) {
                close();
                throw AppError(SocketErrorText(WsaTimedOut));
            }
        } else {
            break; // a peer that closed or reset: the read that follows tells the rest
        }
    }
}

Connection::ReadResult Connection::readPlain(QByteArray &out, qint64 maxBytes, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    // The buffer is sized for the most that may come and cut to what did: with maxBytes 65536 and
    // 1400 bytes received, out ends with 1400.
    out.resize(qsizetype(maxBytes));
    for (;;) {
        stayResponsive();
        if (m_fd < 0)
            return ReadResult::Closed;
        const ssize_t n = ::recv(m_fd, out.data(), size_t(maxBytes), MSG_DONTWAIT);
        if (n > 0) {
            out.resize(qsizetype(n));
            return ReadResult::Data;
        }
        if (n == 0) {
            out.clear();
            // The descriptor stays open until close(), but isOpen() now says no, so serves() will
            // not offer it again.
            m_closedByPeer = true;
            return ReadResult::Closed;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            out.clear();
            m_errno = errno;
            m_closedByPeer = true;
            return errno == ECONNRESET ? ReadResult::Reset : ReadResult::Failed;
        }
        // The wait gets only the time left, so wake-ups without data do not lengthen the read
        // beyond waitMs.
        if (!waitForSocket(false, remainingMs(deadline))) {
            out.clear();
            return ReadResult::TimedOut;
        }
    }
}

Connection::ReadResult Connection::read(QByteArray &out, qint64 maxBytes, int waitMs)
{
    out.clear();
    if (!m_socket)
        return m_fd >= 0 ? readPlain(out, maxBytes, waitMs) : ReadResult::Closed;
    QSslSocket *s = m_socket.get();
    const Waited waited = waitUntil(
            waitMs,
            [this, s] {
                return s->bytesAvailable() > 0 || m_hasError || s->state() == QAbstractSocket::UnconnectedState;
            },
            s);
    // Buffered data goes out before any error or close is reported, so the end of an answer is not
    // lost when the peer closes right after it.
    if (s->bytesAvailable() > 0) {
        out = s->read(maxBytes);
        stayResponsive();
        return ReadResult::Data;
    }
    if (waited == Waited::TimedOut)
        return ReadResult::TimedOut;
    // Must come before the checks below: a reset also arrives as RemoteHostClosedError and would
    // pass for an orderly close.
    if (m_resetSeen)
        return ReadResult::Reset;
    if (m_hasError && m_error != QAbstractSocket::RemoteHostClosedError)
        return ReadResult::Failed;
    return ReadResult::Closed;
}

bool Connection::closedByReset() const
{
    // Without a watch descriptor, or when the query fails, the answer is no and the end counts as
    // orderly.
    tcp_info info{};
    socklen_t size = sizeof info;
    return m_tlsWatchFd >= 0 && getsockopt(m_tlsWatchFd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
            && info.tcpi_state == TCP_CLOSE;
}

bool Connection::tlsFailed() const
{
    return !m_sslErrors.isEmpty() || m_error == QAbstractSocket::SslHandshakeFailedError
            || m_error == QAbstractSocket::SslInternalError || m_error == QAbstractSocket::SslInvalidUserDataError;
}

QString Connection::failureText()
{
    if (!m_socket) {
        const int error = m_errno;
        close();
        return SocketErrorTextOfErrno(error);
    }
    QStringList reasons;
    for (const QSslError &e : std::as_const(m_sslErrors))
        reasons << e.errorString();
    // Text and kind are taken before close(), which destroys the socket. The certificate errors
    // are copies of our own and outlive it.
    const QString socketText = m_socket->errorString();
    const bool tls = tlsFailed();
    const auto kind = QAbstractSocket::SocketError(m_error);
    close();
    // A TLS failure names the host and lists the certificate errors, or the socket's own text if
    // there are none; other failures get the general socket text.
    if (tls)
        return QStringLiteral("Die sichere Verbindung zu %1 ist gescheitert: %2")
                .arg(m_host, reasons.isEmpty() ? socketText : reasons.join(QStringLiteral("; ")));
    return SocketErrorTextOf(kind);
}

} // namespace http
