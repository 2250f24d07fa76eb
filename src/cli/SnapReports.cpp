/*
 * Prints the lines of several videos in the videos' order, though different threads may report
 * them, and redraws one progress bar after each line. A line is printed at once or held by add,
 * and finished passes the turn on and releases held lines. One mutex guards the queues, the bar
 * and the remembered output error.
 */
#include "cli/SnapReports.h"

#include "platform/files/FileNames.h"

#include <QIODevice>
#include <QTextStream>

#include <algorithm>

namespace {

// More frames than this get a progress bar.
constexpr size_t kProgressAfter = 5;

} // namespace

bool WriteText(QTextStream &stream, const QString &text)
{
    QIODevice *device = stream.device();
    if (!device) {
        stream << text;
        return true;
    }
    stream.flush(); // whatever went in through the stream comes first
    const QByteArray bytes = EncodeFileName(text);
    return device->write(bytes) == bytes.size();
}

void SnapProgress::clear()
{
    if (drawn_)
        WriteText(err_, QStringLiteral("\r\033[K"));
    drawn_ = false;
}

void SnapProgress::advance()
{
    ++done_;
    show();
}

void SnapProgress::show()
{
    if (!enabled_ || total_ <= kProgressAfter)
        return;
    constexpr int kWidth = 30;
    // The check above rules out a zero total_. Multiplying before dividing keeps the fraction: 7
    // of 20 gives 210 / 20 = 10 cells. The min stops the bar at 30.
    const int filled = int(std::min(done_, total_) * kWidth / total_);
    WriteText(err_, QStringLiteral("\r[%1%2] %3/%4")
                        .arg(QString(filled, '#'), QString(kWidth - filled, '.'))
                        .arg(done_)
                        .arg(total_));
    drawn_ = true;
}

OrderedReports::OrderedReports(size_t videos, QTextStream &out, QTextStream &err, bool progressBar)
    : out_(out), err_(err), progress_(err, progressBar), held_(videos), done_(videos, false)
{
}

void OrderedReports::ForVideo::planned(size_t pictures)
{
    std::lock_guard lock(reports_.m_);
    reports_.progress_.add(pictures);
}

void OrderedReports::ForVideo::advanced()
{
    std::lock_guard lock(reports_.m_);
    reports_.progress_.advance();
}

void OrderedReports::finished(size_t video)
{
    std::lock_guard lock(m_);
    done_[video] = true;
    // If video 1 of three ends first, its lines stay held. When 0 ends, this prints 1's lines,
    // then what 2 has said so far, and stops there; 2 then prints directly.
    while (current_ < done_.size() && done_[current_]) {
        ++current_;
        if (current_ < held_.size()) {
            for (const Line &line : held_[current_])
                print(line);
            held_[current_].clear();
        }
    }
}

void OrderedReports::close()
{
    std::lock_guard lock(m_);
    progress_.clear();
}

QString OrderedReports::outputError() const
{
    std::lock_guard lock(m_);
    return outputError_;
}

void OrderedReports::add(size_t video, const Line &line)
{
    std::lock_guard lock(m_);
    if (video == current_)
        print(line);
    else
        held_[video].push_back(line);
}

// Callers already hold m_, which is not recursive, so locking it here would deadlock.
void OrderedReports::print(const Line &line)
{
    progress_.clear();
    if (line.error) {
        WriteText(err_, "tessarine-snap: " + line.text + '\n');
    } else if (!WriteText(out_, line.text + '\n') && outputError_.isEmpty()) {
        outputError_ = out_.device()->errorString();
        // An empty outputError_ means no line was lost, so a failure needs some text.
        if (outputError_.isEmpty())
            outputError_ = QStringLiteral("the line was not taken");
    }
    progress_.show();
}
