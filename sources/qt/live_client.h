#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "config/time_services.h"
#include "sources/live_receiver.h"

namespace orsel {

// Connection state codes shown by the window: 0 closed, 1 open, 2 listening, 3 connection
// pending, 4 resolving host, 5 host resolved, 6 connecting, 7 connected, 8 peer is closing
// the connection, 9 error.
enum LiveStateCode : int {
    kStateClosed = 0,
    kStateOpen = 1,
    kStateListening = 2,
    kStateResolving = 4,
    kStateConnecting = 6,
    kStateConnected = 7,
    kStatePeerClosing = 8,
    kStateError = 9,
};

// The code of a socket state; `lastError` is the error the socket reported since the last
// connection attempt. A server that closed the connection shows as "peer is closing" until
// the user closes the client; any other error as "error".
[[nodiscard]] int LiveStateCodeOf(QAbstractSocket::SocketState state,
                                  std::optional<QAbstractSocket::SocketError> lastError);

// The status line for a connection that failed: "Cannot connect to HOST:PORT: reason" before
// it was made, "Connection to HOST:PORT lost: reason" after (an IPv6 host goes in brackets).
[[nodiscard]] QString ConnectionErrorText(const QString& host, int port, bool wasConnected,
                                          const QString& reason);

// The live KISS TCP client: connects on request, receives only, splits the stream into
// frames and logs each listed frame to the daily log (LiveReceiver). The window gets each
// frame through onFrame, its one frame handler, and, after each read, onReadDone.
class LiveClient : public QObject {
    Q_OBJECT
  public:
    LiveClient(std::filesystem::path logFolder, const Clock& clock, QObject* parent = nullptr);
    ~LiveClient() override;

    // Starts one connection attempt and returns at once. A host or port that cannot be
    // used fails at once: the state is then "error" and `reason` says why.
    [[nodiscard]] bool connectTo(const QString& host, std::optional<int> port, QString* reason);
    // Closes the connection (or the attempt); the state is "closed" afterwards.
    void close();

    [[nodiscard]] int stateCode() const;

    // Handles bytes as if one read had delivered them (the socket's reads come here).
    void feed(std::span<const std::uint8_t> bytes);

    std::function<void(const LiveFrame&)> onFrame;
    // The number of complete frames (short ones included) the last read delivered.
    std::function<void(std::size_t frames)> onReadDone;
    // A connection attempt or a connection that failed, or the server closed it, with
    // ConnectionErrorText ("Connection to HOST:PORT lost: The remote host closed the
    // connection").
    std::function<void(const QString& text)> onError;
    // The connection is made.
    std::function<void()> onConnected;
    // Bytes without KISS framing, said once per connection (LiveReceiver::dropNotice); at the
    // connection's end this comes before onError.
    std::function<void(const QString& text)> onDropped;

    [[nodiscard]] const std::filesystem::path& logFolder() const { return m_receiver.logFolder(); }
    [[nodiscard]] QTcpSocket& socket() { return m_socket; }

  private:
    void readAvailable();
    void failed(QAbstractSocket::SocketError error);
    void sayDropped(bool ended);

    QTcpSocket m_socket;
    LiveReceiver m_receiver;
    std::optional<QAbstractSocket::SocketError> m_lastError;
    bool m_failedToStart = false;
    bool m_wasConnected = false;  // the current attempt got through
    QString m_host;
    int m_port = 0;
};

}  // namespace orsel
