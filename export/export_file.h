#pragma once
// The file an export writes. What the writer writes goes to a new
// temporary file beside the target, which replaces the target only once
// the whole file is written: a write that fails midway (a full disk, a
// file size limit) leaves the earlier file as it was, and no temporary
// file behind. A target that is a symbolic link keeps its link (the file
// it names is replaced). A target that is not a regular file (a device, a
// FIFO), and one whose directory takes no new file, is written directly.
//
// Failures are reported on the error stream, one line each, with the name
// the user gave and the system's reason: "can't open '%s': %s !!!" when
// nothing could be opened for writing, "can't write '%s': %s !!!" when
// writing or putting the file in place failed.
//
// The new file is flushed to disk before it replaces the earlier one, so
// that a power cut cannot leave an empty file where a good one was; a
// flush the disk refuses is a failed write.
//
// Life: open, the writer writes to path() (or stream()), finish, then
// replace; a file never replaced is removed when the object goes. Two
// files of one export (OBJ and its MTL) are both finished before either
// replaces its target, so that a failure in one keeps both earlier files.
#include <cstdio>
#include <string>

class ExportFile {
public:
    ExportFile() = default;
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Prepares target for writing; with stream, opens path() as a stream.
    // False (reported) when nothing can be written there.
    bool open(const char* target, bool stream);
    // Where the writer writes: the temporary file, or the target itself.
    const char* path() const { return write_path_.c_str(); }
    FILE* stream() const { return stream_; }
    // The writer is done: ok is its own verdict, error the system's reason
    // for a failure it met (0: none known; then no line is reported unless
    // the stream itself failed). Closes the stream. A failure removes the
    // temporary file. Answers whether the file was written whole.
    bool finish(bool ok, int error = 0);
    // Puts the finished file in place of the target: whether it is there.
    bool replace();
    // The writer could not open path() (opening) or write it: reported,
    // and the temporary file removed.
    void fail(bool opening, int error);
    // The last line reported ("" when none), for a status text.
    const std::string& message() const { return message_; }

    // The stream's file descriptor and the reason of its first failed
    // write (the stream form writes through it, so that the reason is the
    // system's own and not what a later flush finds).
    struct Sink {
        int fd = -1;
        int error = 0;
    };

private:
    void report(const char* what, int error);
    void discard();
    bool open_stream(int fd);
    bool put_on_disk(int fd, int& error);

    std::string target_;     // as the user named it
    std::string final_;      // the file replaced: the target, or what its link names
    std::string write_path_; // the temporary file, or the target itself
    bool temporary_ = false;
    bool finished_ = false;
    FILE* stream_ = nullptr;
    int held_ = -1; // the path form's temporary file, kept open to flush it
    Sink sink_;
    std::string message_;
};
