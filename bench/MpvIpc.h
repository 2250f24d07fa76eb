#pragma once
// mpv as a benchmark peer: one process driven over its JSON IPC socket. Every call blocks the
// calling thread (a few milliseconds up to the wait it is given); use it from one thread.
#include <QByteArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class MpvIpc {
public:
    // Starts `mpv --no-config --input-ipc-server=... args` and connects to it (up to about 5 s).
    explicit MpvIpc(const QStringList &args);
    // Asks mpv to quit; kills it when it has not within 3 s.
    ~MpvIpc();
    bool connected() const { return socket_.state() == QLocalSocket::ConnectedState; }

    // A command; a request id other than 0 comes back in mpv's answer as "request_id".
    void send(const QStringList &command, int requestId = 0);
    // The next message mpv sent, waiting up to waitMs for one to come; nothing when none did.
    std::optional<QJsonObject> next(int waitMs);
    // Drops every message that has come so far.
    void discard();

private:
    QTemporaryDir dir_;
    QProcess process_;
    QLocalSocket socket_;
    QByteArray buffer_;
};
