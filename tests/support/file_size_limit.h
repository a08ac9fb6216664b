#pragma once
// A file size limit for the process while in scope, as a full quota or an
// administrator's limit gives one: a write past it fails with EFBIG instead
// of ending the process (SIGXFSZ is ignored). Limit and signal are put back
// at the end.
#include <csignal>

#include <sys/resource.h>

namespace sylvo_test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ok_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        if (ok_) {
            rlimit lower = previous_;
            lower.rlim_cur = bytes;
            ok_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (ok_)
            ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace sylvo_test
