/*
 * Adapts OpusWriter to the FileWriter interface and turns its printed messages into a
 * ConversionError. open clears the old error, links the forwarder to it and installs the forwarder
 * as the writer's sink before the writer opens, so that a failure there is captured too.
 */
#include "batch/opus_file_writer.h"

#include <utility>

namespace tonecast {

void OpusFileWriter::Forward::write(const char* text, std::size_t length)
{
    if (target)
        target->write(text, length);
    // An error already held is kept. Otherwise a message such as "Error: disk full." with its line
    // end is stored as "disk full".
    if (!error || *error)
        return;
    std::string line(text, length);
    if (line.rfind("Error: ", 0) == 0)
        line.erase(0, 7);
    while (!line.empty() && (line.back() == '\n' || line.back() == '.'))
        line.pop_back();
    *error = ConversionError{ErrorCode::CannotEncode, line};
}

void OpusFileWriter::set_encoding(int bits_per_second, Comments tags)
{
    // Takes effect at the next open, which passes both values to the writer.
    bitrate = bits_per_second;
    comments = std::move(tags);
}

void OpusFileWriter::set_closing_comments(std::function<Comments()> provider)
{
    writer.set_closing_comments(std::move(provider));
}

int OpusFileWriter::failed()
{
    // The writer may fail without a message; the general text then keeps last_error() from reading
    // as success.
    if (!error)
        error = ConversionError{ErrorCode::CannotEncode, "cannot write Opus file"};
    return -1;
}

int OpusFileWriter::open(std::FILE* stream, const std::string& name, const FileLayout& layout)
{
    error = ConversionError{};
    forwarded.error = &error;
    writer.set_message_sink(&forwarded);
    return writer.open(stream, name, layout.channel_count, layout.first_channel, layout.sample_rate, bitrate,
                       comments) == 0
               ? 0
               : failed();
}

int OpusFileWriter::write(const ChannelBuffer* channels, int count)
{
    return writer.write(channels, count) == 0 ? 0 : failed();
}

int OpusFileWriter::close()
{
    return writer.close() == 0 ? 0 : failed();
}

}  // namespace tonecast
