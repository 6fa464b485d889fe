// The runner's outputs on disk: directories and files checked before the job starts, so that a
// path that cannot be written stops the job before it runs, and files written piece by piece that
// keep the system's reason of their first failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// The system's text for an errno value.
std::string SystemReason(int error);

// Makes `dir` and its parents; JobUsageError naming `flag` and the reason when it cannot be a
// directory.
void OutputDirPrepare(const std::string& flag, const std::string& dir);
// Checks that `path` can be written as a file, leaving it as it was; JobUsageError naming `flag`
// and the reason otherwise.
void OutputFileCheck(const std::string& flag, const std::string& path);

// A file written from the start; after a failure it takes no more bytes and Error() says what
// failed ("cannot write 'PATH': REASON").
class OutputFile {
public:
    explicit OutputFile(std::string path);
    void Write(const void* bytes, std::size_t count);
    // Writes `count` bytes of `fill`.
    void Fill(unsigned char fill, std::size_t count);
    // Closes the file; true when every byte reached it.
    bool Close();
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    void Fail(int error);

    std::string m_path;
    std::unique_ptr<std::FILE, Closer> m_file;
    std::string m_error;
};
