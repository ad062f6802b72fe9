/*
 * Maps socket states to the window's state codes, words connection failures, and runs one
 * receive-only TCP connection whose bytes go to a LiveReceiver. Socket reads arrive at
 * readAvailable, which feeds everything waiting as one batch. The receiver calls back for each
 * frame, and after each batch the client reports the frame count and any notice of dropped bytes.
 * A socket error first drains pending bytes, then records the error for stateCode, then reports
 * dropped bytes before the error text. connectTo and close both abort the socket and reset the
 * receiver and the recorded error first.
 */
#include "sources/qt/live_client.h"

#include "sources/keep_alive.h"

namespace orsel {

int LiveStateCodeOf(QAbstractSocket::SocketState state,
                    std::optional<QAbstractSocket::SocketError> lastError) {
    // A recorded error decides the code once the socket is unconnected: a remote close gives 8 and
    // any other error 9. Without a recorded error, an unconnected socket is 0.
    if (lastError && state == QAbstractSocket::UnconnectedState)
        return *lastError == QAbstractSocket::RemoteHostClosedError ? kStatePeerClosing
                                                                    : kStateError;
    switch (state) {
        case QAbstractSocket::UnconnectedState:
            return kStateClosed;
        case QAbstractSocket::HostLookupState:
            return kStateResolving;
        case QAbstractSocket::ConnectingState:
            return kStateConnecting;
        case QAbstractSocket::ConnectedState:
            return kStateConnected;
        case QAbstractSocket::BoundState:
            return kStateOpen;
        case QAbstractSocket::ListeningState:
            return kStateListening;
        case QAbstractSocket::ClosingState:
            return kStatePeerClosing;
    }
    // Reached only for a state value outside the listed ones.
    return kStateError;
}

namespace {

// "HOST:PORT", an IPv6 host in brackets.
QString PeerText(const QString& host, int port) {
    // Example: host ::1 with port 8000 gives [::1]:8000; a host with no colon stays as it is.
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host) +
           QLatin1Char(':') + QString::number(port);
}

}  // namespace

QString ConnectionErrorText(const QString& host, int port, bool wasConnected,
                            const QString& reason) {
    const QString peer = PeerText(host, port);
    if (wasConnected) return QStringLiteral("Connection to %1 lost: %2").arg(peer, reason);
    return QStringLiteral("Cannot connect to %1: %2").arg(peer, reason);
}

LiveClient::LiveClient(std::filesystem::path logFolder, const Clock& clock, QObject* parent)
    : QObject(parent), m_receiver(std::move(logFolder), clock) {
    m_socket.setParent(this);
    connect(&m_socket, &QTcpSocket::readyRead, this, &LiveClient::readAvailable);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &LiveClient::failed);
    connect(&m_socket, &QAbstractSocket::connected, this, [this] {
        m_wasConnected = true;
        if (onConnected) onConnected();
        // A server whose host lost power or network is noticed by keep-alive probes: the
        // socket then fails with "Connection timed out", which shows as an error.
        (void)EnableKeepAlive(static_cast<int>(m_socket.socketDescriptor()));
    });
}

LiveClient::~LiveClient() {
    // The socket outlives the receiver while members are destroyed; its closing must not
    // call back into this object.
    m_socket.disconnect(this);
    onFrame = nullptr;
    onReadDone = nullptr;
    onError = nullptr;
    onConnected = nullptr;
    onDropped = nullptr;
}

bool LiveClient::connectTo(const QString& host, std::optional<int> port, QString* reason) {
    m_socket.abort();
    m_receiver.reset();
    m_lastError.reset();
    // Set before the checks so that a refused host or port leaves stateCode at 9 until the next
    // attempt or close.
    m_failedToStart = true;
    QString why;
    if (host.trimmed().isEmpty())
        why = QStringLiteral("No KISS server is set (TCP_SERVER in conf.ini)");
    else if (!port)
        why = QStringLiteral("No KISS server port is set (TCP_PORT in conf.ini)");
    else if (*port < 1 || *port > 65535)
        why = QStringLiteral("The KISS server port %1 is not a port from 1 to 65535").arg(*port);
    if (!why.isEmpty()) {
        if (reason) *reason = why;
        return false;
    }
    m_failedToStart = false;
    m_wasConnected = false;
    m_host = host;
    m_port = *port;
    // Opened read-only, so the client never writes to the server.
    m_socket.connectToHost(host, static_cast<quint16>(*port), QIODevice::ReadOnly);
    return true;
}

void LiveClient::close() {
    m_socket.abort();
    m_receiver.reset();
    m_lastError.reset();
    m_failedToStart = false;
}

int LiveClient::stateCode() const {
    if (m_failedToStart) return kStateError;
    return LiveStateCodeOf(m_socket.state(), m_lastError);
}

void LiveClient::failed(QAbstractSocket::SocketError error) {
    // Bytes that came with the close still count.
    if (m_socket.bytesAvailable() > 0) readAvailable();
    m_lastError = error;
    // Dropped bytes are reported before the error text, with `ended` true since the connection is
    // over.
    sayDropped(true);
    if (!onError) return;
    onError(ConnectionErrorText(m_host, m_port, m_wasConnected, m_socket.errorString()));
}

void LiveClient::readAvailable() {
    // Everything waiting now counts as one read.
    const QByteArray all = m_socket.readAll();
    feed(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(all.constData()),
                                       static_cast<std::size_t>(all.size())));
}

void LiveClient::feed(std::span<const std::uint8_t> bytes) {
    const std::size_t frames = m_receiver.feed(bytes, [this](const LiveFrame& frame) {
        if (onFrame) onFrame(frame);
    });
    // Called after every batch, also with 0 when the batch held no complete frame.
    if (onReadDone) onReadDone(frames);
    sayDropped(false);
}

void LiveClient::sayDropped(bool ended) {
    const auto notice = m_receiver.dropNotice(PeerText(m_host, m_port).toStdString(), ended);
    if (notice && onDropped) onDropped(QString::fromStdString(*notice));
}

}  // namespace orsel
