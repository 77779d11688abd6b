/*
 * Checks the FLAC settings and then hands the stream to a FileSinkCore that owns a FlacWriter. The
 * core lives from a successful open to close or abandon, so an empty file_ means that nothing is
 * open. Path, level and comments stay in the sink for a further open.
 */
#include "tonecast/flac.hpp"

#include "api/file_sink_core.h"
#include "writers/flac_writer.h"

namespace tonecast {

struct FlacFileSink::File : FileSinkCore {
    File(const std::string& path, std::unique_ptr<FileWriter> writer) : FileSinkCore(path, -1, std::move(writer)) {}
};

FlacFileSink::FlacFileSink(std::string path, int level, Comments comments)
    : path_(std::move(path)), level_(level), comments_(std::move(comments))
{
}

FlacFileSink::~FlacFileSink()
{
    abandon();
}

Status FlacFileSink::open(const StreamInfo& info)
{
    // Drops a file still open from an earlier open before its core is replaced.
    abandon();
    if (level_ < 0 || level_ > 8)
        return Status(StatusCode::InvalidArgument, "FLAC level out of range.");
    if (info.sample_format != SampleFormat::Int16 && info.sample_format != SampleFormat::Int24)
        return Status(StatusCode::InvalidArgument, "FLAC holds 16 or 24-bit samples only.");
    std::unique_ptr<FlacWriter> writer(new FlacWriter());
    writer->set_encoding(level_, comments_);
    file_.reset(new File(path_, std::move(writer)));
    Status status = file_->open(info);
    // A failed open leaves no core, so later writes report a file that is not open.
    if (!status)
        file_.reset();
    return status;
}

Status FlacFileSink::write(const float* const* channels, int frame_count)
{
    return write_to(file_.get(), channels, frame_count);
}

Status FlacFileSink::close()
{
    return close_and_release(file_);
}

void FlacFileSink::abandon()
{
    file_.reset();
}

}  // namespace tonecast
