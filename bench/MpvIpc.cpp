/*
 * Runs mpv with its socket in a temporary folder and exchanges JSON objects with it, one per line.
 * Received bytes gather in buffer_, from which next takes one line at a time, so an unfinished
 * message stays until the rest arrives. A failed start shows only in connected().
 */
#include "MpvIpc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

MpvIpc::MpvIpc(const QStringList &args)
{
    const QString socketPath = dir_.path() + "/mpv.sock";
    process_.start("mpv", QStringList{"--no-config", "--input-ipc-server=" + socketPath} + args);
    if (!process_.waitForStarted(5000))
        return;
    // The socket does not exist until mpv has made it, so early attempts fail and are repeated.
    for (int i = 0; i < 200 && !connected(); ++i) {
        QThread::msleep(25);
        socket_.connectToServer(socketPath);
        socket_.waitForConnected(100);
    }
}

MpvIpc::~MpvIpc()
{
    if (connected())
        send({"quit"});
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(1000);
}

void MpvIpc::send(const QStringList &command, int requestId)
{
    QJsonObject o{{"command", QJsonArray::fromStringList(command)}};
    if (requestId)
        o.insert("request_id", requestId);
    socket_.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n");
    socket_.flush();
}

std::optional<QJsonObject> MpvIpc::next(int waitMs)
{
    // A whole line already buffered is returned without touching the socket.
    if (buffer_.indexOf('\n') < 0) {
        socket_.waitForReadyRead(waitMs);
        buffer_ += socket_.readAll();
    }
    const qsizetype nl = buffer_.indexOf('\n');
    if (nl < 0)
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(buffer_.left(nl)).object();
    buffer_.remove(0, nl + 1);
    return o;
}

void MpvIpc::discard()
{
    buffer_.clear();
    socket_.readAll();
}
