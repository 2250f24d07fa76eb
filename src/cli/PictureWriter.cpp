#include "cli/PictureWriter.h"

#include "cli/SnapJson.h"
#include "cli/SnapOptions.h"
#include "cli/SnapVideo.h"
#include "snapshot/SnapshotOutput.h"
#include "snapshot/SnapshotSource.h"

#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <sys/resource.h>

namespace {

// Unnamed files held open for pictures waiting for their names, all videos of the process
// together: a quarter of the files the process may open. Memory for those waiting encoded
// (where the file system has no unnamed files): a few hundred 1080p JPEGs, or a dozen 4K PNGs.
// Past either, pictures are taken in the order asked instead. A picture is counted once it is
// written, so the budget may be passed by one picture per video.
int fileBudget()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return 256;
    return int(std::clamp<rlim_t>(files.rlim_cur / 4, 8, 4096));
}

std::atomic<int> filesBudget{fileBudget()};
std::atomic<qint64> bytesBudget{qint64(256) << 20};
std::atomic<int> waitingFiles{0};
std::atomic<qint64> waitingBytes{0};

// Writes picture now to where output sends it; the path taken ("-" for standard output), or an
// empty text with error set.
QString writeNow(const SnapOutput &output, const QImage &picture, const SnapNameFields &fields,
                 const ImageWriter::WriteOptions &options, QString &error)
{
    if (output.file == QLatin1String("-")) {
        QByteArray bytes;
        const ImageWriter::Result result = ImageWriter::EncodeToBytes(picture, output.extension, bytes, options);
        if (!result.ok) {
            error = result.error;
            return {};
        }
        if (output.pictureOut->write(bytes) != bytes.size()) {
            error = QStringLiteral("the picture could not be written to standard output");
            return {};
        }
        return QStringLiteral("-");
    }
    if (!output.file.isEmpty())
        return SnapshotOutput::Write(picture, output.file, error, {}, options) ? output.file : QString();
    return output.names->write(picture, fields, error, options);
}

} // namespace

PictureWriter::PictureWriter(const QString &video, const SnapOutput &output, SnapReport &report)
    : video_(video), output_(output), report_(report)
{
}

PictureWriter::~PictureWriter()
{
    if (pending_)
        pending_->wait();
    waitingFiles -= share_.files;
    waitingBytes -= share_.bytes;
}

bool PictureWriter::write(const QImage &picture, const SnapNameFields &fields, size_t slot,
                          std::optional<qint64> asked, const VideoGraph::SampleCoding &coding, qint64 frameTime,
                          qint64 index, JsonLine jsonLine)
{
    if (!finish())
        return false;
    requests_[slot] = Request{asked, std::move(jsonLine)};
    const ImageWriter::WriteOptions options =
        SnapshotSource::Options(output_.writeOptions.quality, coding.primaries, coding.transfer, output_.embedSource,
                                video_, frameTime, index);
    // Only names depend on the order of writing; a file or standard output takes the one picture.
    const bool named = output_.file.isEmpty();
    const bool now = !named || slot == wanted_;
    std::vector<Outcome> released; // the pictures waiting for this one, named right after it
    if (named && now) {
        for (++wanted_; !waiting_.empty() && waiting_.begin()->first == wanted_; ++wanted_) {
            auto node = waiting_.extract(waiting_.begin());
            count(node.mapped(), -1);
            released.push_back({node.key(), {}, {}, std::move(node.mapped())});
        }
    }
    const SnapOutput &output = output_;
    pending_ = std::async(std::launch::async, [this, picture, fields, slot, now, options, &output,
                                               released = std::move(released)]() mutable {
        std::vector<Outcome> outcomes(1);
        Outcome &outcome = outcomes.front();
        outcome.slot = slot;
        if (!now) {
            outcome.waiting = Waiting{{}, {}, fields};
            Waiting &waiting = *outcome.waiting;
            // A hidden temporary name would outlive a killed process: such a picture waits in
            // memory.
            if (!inMemory_ && output.names->writeUnnamed(picture, fields, options, waiting.file, outcome.error)
                && !waiting.file.trulyUnnamed()) {
                waiting.file = {};
                inMemory_ = true;
            }
            if (inMemory_ && outcome.error.isEmpty()) {
                const ImageWriter::Result result =
                    ImageWriter::EncodeToBytes(picture, output.extension, waiting.encoded, options);
                outcome.error = result.error;
            }
            if (!outcome.error.isEmpty())
                outcome.waiting.reset();
            return outcomes;
        }
        outcome.name = writeNow(output, picture, fields, options, outcome.error);
        outcomes.reserve(1 + released.size());
        for (Outcome &next : released) {
            next.name = name(*next.waiting, next.error);
            next.waiting.reset();
            outcomes.push_back(std::move(next));
        }
        return outcomes;
    });
    return true;
}

void PictureWriter::failed(size_t slot, std::optional<qint64> asked, const QString &message)
{
    report_.failed(QStringLiteral("\"%1\": %2").arg(video_, message));
    resolve(slot, output_.options->json ? std::optional(SnapJson::FailureLine(video_, asked, message)) : std::nullopt);
}

bool PictureWriter::full() const
{
    return !waiting_.empty() && (waitingFiles.load() >= filesBudget.load() || waitingBytes.load() >= bytesBudget.load());
}

bool PictureWriter::finish()
{
    if (!pending_)
        return true;
    std::vector<Outcome> outcomes = pending_->get();
    pending_.reset();
    bool written = true;
    for (Outcome &outcome : outcomes) {
        if (outcome.waiting) {
            count(*outcome.waiting, +1);
            waiting_.emplace(outcome.slot, std::move(*outcome.waiting));
            continue;
        }
        written = settle(outcome) && written;
    }
    return written;
}

bool PictureWriter::close()
{
    bool written = finish();
    while (!waiting_.empty()) {
        auto node = waiting_.extract(waiting_.begin());
        count(node.mapped(), -1);
        Outcome outcome{node.key(), {}, {}, {}};
        outcome.name = name(node.mapped(), outcome.error);
        written = settle(outcome) && written;
    }
    // Lines whose places before them never came (the video was given up): in order all the same.
    for (const auto &[slot, line] : settled_) {
        if (line)
            report_.printed(*line);
    }
    settled_.clear();
    return written;
}

bool PictureWriter::settle(const Outcome &outcome)
{
    const auto it = requests_.find(outcome.slot);
    const Request request = it != requests_.end() ? std::move(it->second) : Request{};
    if (it != requests_.end())
        requests_.erase(it);
    const bool json = output_.options->json;
    if (!outcome.error.isEmpty()) {
        report_.failed(QStringLiteral("\"%1\": %2").arg(video_, outcome.error));
        resolve(outcome.slot, json ? std::optional(SnapJson::FailureLine(video_, request.asked, outcome.error))
                                   : std::nullopt);
        return false;
    }
    report_.advanced();
    if (json)
        resolve(outcome.slot, request.jsonLine(outcome.name));
    else
        resolve(outcome.slot, outcome.name == QLatin1String("-") ? std::nullopt : std::optional(outcome.name));
    return true;
}

void PictureWriter::resolve(size_t slot, std::optional<QString> line)
{
    settled_[slot] = std::move(line);
    for (auto it = settled_.begin(); it != settled_.end() && it->first == printed_; it = settled_.erase(it), ++printed_) {
        if (it->second)
            report_.printed(*it->second);
    }
}

PictureWriter::Budget PictureWriter::SetWaitingBudget(Budget budget)
{
    return {filesBudget.exchange(budget.files), bytesBudget.exchange(budget.bytes)};
}

void PictureWriter::count(const Waiting &waiting, int sign)
{
    const int files = waiting.file.isEmpty() ? 0 : sign;
    const qint64 bytes = sign * waiting.encoded.size();
    share_.files += files;
    share_.bytes += bytes;
    waitingFiles += files;
    waitingBytes += bytes;
}

QString PictureWriter::name(Waiting &waiting, QString &error) const
{
    if (!waiting.file.isEmpty())
        return output_.names->write(waiting.file, waiting.fields, error);
    return output_.names->write(waiting.encoded, waiting.fields, error);
}
