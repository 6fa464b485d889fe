/*
 * Checks output paths before a job runs and writes files whose first error sticks.
 * OutputDirPrepare and OutputFileCheck try the real operation and turn a failure into
 * JobUsageError. OutputFile reports through its state instead: Write, Fill and Close hand their
 * errors to Fail, which stores the text and drops the stream, so later writes do nothing and a
 * caller may check once, at Close.
 */
#include "JobFiles.h"

#include "JobSpec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

std::string SystemReason(int error) { return error != 0 ? std::strerror(error) : "unknown error"; }

void OutputDirPrepare(const std::string& flag, const std::string& dir)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(dir, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        throw JobUsageError(flag + ": '" + dir + "' is not a directory");
    }
    // A directory that already exists is no error here, and the call resets what the status query
    // left in ec.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        throw JobUsageError(flag + ": cannot create directory '" + dir + "': " + SystemReason(ec.value()));
    }
}

void OutputFileCheck(const std::string& flag, const std::string& path)
{
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    if (std::filesystem::is_directory(path, ec)) {
        throw JobUsageError(flag + ": '" + path + "' is a directory");
    }
    // Opened for writing without truncating: an existing file keeps its bytes until the job
    // writes it, a new one is removed again.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
        throw JobUsageError(flag + ": cannot write '" + path + "': " + SystemReason(errno));
    }
    ::close(fd);
    if (!existed) {
        ::unlink(path.c_str());
    }
}

OutputFile::OutputFile(std::string path) : m_path(std::move(path))
{
    errno = 0;
    m_file.reset(std::fopen(m_path.c_str(), "wb"));
    if (!m_file) {
        Fail(errno);
    }
}

void OutputFile::Fail(int error)
{
    if (m_error.empty()) {
        m_error = "cannot write '" + m_path + "': " + SystemReason(error);
    }
    m_file.reset();
}

void OutputFile::Write(const void* bytes, std::size_t count)
{
    if (!m_file || count == 0) {
        return;
    }
    errno = 0;
    if (std::fwrite(bytes, 1, count, m_file.get()) != count) {
        Fail(errno);
    }
}

void OutputFile::Fill(unsigned char fill, std::size_t count)
{
    // One run of at most 1 MiB is reused: a count of 2.5 MiB goes out as 1, 1 and 0.5 MiB. A
    // failed Write empties m_file, which ends the loop early.
    const std::vector<unsigned char> run(std::min<std::size_t>(count, 1u << 20), fill);
    for (std::size_t left = count; left > 0 && m_file;) {
        const std::size_t piece = std::min(left, run.size());
        Write(run.data(), piece);
        left -= piece;
    }
}

bool OutputFile::Close()
{
    // release() gives up the stream before fclose, because it is gone even when fclose fails and
    // the deleter must not close it again.
    if (m_file) {
        errno = 0;
        // The last buffered bytes reach the file here (a full disk shows now).
        if (std::fclose(m_file.release()) != 0) {
            Fail(errno);
        }
    }
    return !Failed();
}
