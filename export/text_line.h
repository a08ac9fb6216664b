#pragma once
// One line of export text, built in a fixed buffer and written with one
// call. Numbers come out exactly as printf's "%g" and "%d" print them in
// the "C" locale, whatever locale the process runs in, so that written
// files are the same everywhere. Text that does not fit is cut.
#include <charconv>
#include <cstdio>
#include <cstring>

class TextLine {
public:
    TextLine& str(const char* s)
    {
        const size_t len = std::strlen(s);
        const size_t room = sizeof buf_ - n_;
        const size_t k = len < room ? len : room;
        std::memcpy(buf_ + n_, s, k);
        n_ += k;
        return *this;
    }
    // "%g": six significant digits.
    TextLine& g(double v)
    {
        if (sizeof buf_ - n_ >= kNumber)
            n_ = static_cast<size_t>(
                std::to_chars(buf_ + n_, buf_ + sizeof buf_, v, std::chars_format::general, 6).ptr - buf_);
        return *this;
    }
    TextLine& d(long v)
    {
        if (sizeof buf_ - n_ >= kNumber)
            n_ = static_cast<size_t>(std::to_chars(buf_ + n_, buf_ + sizeof buf_, v).ptr - buf_);
        return *this;
    }
    // Writes the line and starts a new one; 0 when the stream refused it.
    int write(FILE* f)
    {
        const size_t n = n_;
        n_ = 0;
        return std::fwrite(buf_, 1, n, f) == n;
    }
    const char* data() const { return buf_; }
    size_t size() const { return n_; }

private:
    static constexpr size_t kNumber = 32;
    char buf_[1536];
    size_t n_ = 0;
};
