/*
 * Buffers record lines in memory and writes them out in blocks: record() and text() append,
 * flush() writes the buffer to the ReplacingFile or to standard output, and finish() flushes and
 * then commits the file; the first error is kept, and later flushes discard their bytes.
 */
#include "cli/csv_output.h"

#include <unistd.h>

#include <clocale>
#include <cstring>

#include "cli/messages.h"
#include "core/write_all.h"

namespace orsel::cli {

char EnvironmentDecimalSeparator() {
    // Adopts the environment's locale for the whole process, so localeconv() reports its
    // separator.
    std::setlocale(LC_ALL, "");
    const std::lconv* conv = std::localeconv();
    if (conv == nullptr || conv->decimal_point == nullptr) return '.';
    const char* point = conv->decimal_point;
    return std::strlen(point) == 1 ? point[0] : '.';
}

CsvOutput::CsvOutput(const std::optional<std::filesystem::path>& path, LineFormat format)
    : m_path(path), m_format(format) {
    // A flush happens only after an append reaches kFlushSize, so the buffer can briefly grow past
    // it.
    m_buffer.reserve(kFlushSize + 4096);
    if (m_path) {
        m_file = std::make_unique<ReplacingFile>(*m_path);
        if (!m_file->good()) m_error = m_file->error();
    }
}

std::string CsvOutput::name() const {
    return m_path ? PrintableName(m_path->string()) : "standard output";
}

bool CsvOutput::flush() {
    // After a failure the buffer is dropped unwritten, so error() keeps the first failure's
    // message.
    if (!m_error.empty()) {
        m_buffer.clear();
        return false;
    }
    if (m_file) {
        if (!m_file->write(m_buffer)) m_error = m_file->error();
    } else {
        if (const int e = WriteAll(STDOUT_FILENO, m_buffer); e != 0) m_error = std::strerror(e);
    }
    m_buffer.clear();
    return m_error.empty();
}

bool CsvOutput::finish() {
    if (!flush()) return false;
    if (m_file) {
        const FileResult r = m_file->commit();
        if (!r.ok()) m_error = r.error;
    }
    return m_error.empty();
}

}  // namespace orsel::cli
