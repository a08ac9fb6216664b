#pragma once
// One line of export text, built in a fixed buffer and written with one
// call. Numbers come out exactly as printf's "%g" and "%d" print them in
// the "C" locale, whatever locale the process runs in, so that written
// files are the same everywhere. Text that does not fit is cut: a writer
// whose lines can be long checks room() and writes out piece by piece.
#include <charconv>
#include <cstdio>
#include <cstring>

class TextLine {
public:
    // The longest number g() writes (precision capped at kMaxPrecision).
    static constexpr size_t kMaxNumber = 128;
    // A float's exact decimal expansion has fewer significant digits than
    // this and its exponent stays below it, so any larger precision prints
    // a float the same; doubles written at such a precision are rounded.
    static constexpr int kMaxPrecision = 114;

    TextLine& str(const char* s) { return bytes(s, std::strlen(s)); }
    TextLine& bytes(const char* s, size_t len)
    {
        const size_t room = sizeof buf_ - n_;
        const size_t k = len < room ? len : room;
        std::memcpy(buf_ + n_, s, k);
        n_ += k;
        return *this;
    }
    // "%.<precision>g" ("%g" by default: six significant digits); like
    // printf, a negative precision means six and 0 means one.
    TextLine& g(double v, int precision = 6)
    {
        if (precision < 0)
            precision = 6;
        if (precision > kMaxPrecision)
            precision = kMaxPrecision;
        if (sizeof buf_ - n_ >= kMaxNumber)
            n_ = static_cast<size_t>(
                std::to_chars(buf_ + n_, buf_ + sizeof buf_, v, std::chars_format::general, precision).ptr -
                buf_);
        return *this;
    }
    // g(v) of a float: the same text, found by exact integer arithmetic on
    // the float's bits, which takes a fraction of the time of the general
    // path (writers of millions of coordinates).
    TextLine& gf(float v)
    {
        if (sizeof buf_ - n_ >= kMaxNumber)
            n_ = static_cast<size_t>(float_g(buf_ + n_, buf_ + sizeof buf_, v) - buf_);
        return *this;
    }
    // Writes "%g" of v at out (up to end) and answers the end of the text.
    static char* float_g(char* out, char* end, float v);
    TextLine& d(long v)
    {
        if (sizeof buf_ - n_ >= kMaxNumber)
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
    // Starts a new line without writing this one (a caller that gathers
    // lines itself has taken data()).
    void clear() { n_ = 0; }
    const char* data() const { return buf_; }
    size_t size() const { return n_; }
    size_t room() const { return sizeof buf_ - n_; }
    static constexpr size_t capacity() { return sizeof(TextLine::buf_); }

private:
    char buf_[1536];
    size_t n_ = 0;
};
