/*
 * Writes RIB files. Each context buffers text in a TextLine and spills it to its FILE, and the
 * write* encoders turn request names, numbers, strings, tokens and arrays into ASCII text or
 * binary-encoding bytes. Request code reaches a context through RibCurrentContext, which reads the
 * one current pointer that RiBegin sets and RiEnd clears. Every byte goes through put, or straight
 * into the line buffer after a good() check, so a failed context drops all later output while
 * keeping the first failure's errno for the messages. In binary, request names and token strings
 * are defined on first use in a file and then referred to by per-file codes.
 */
#include "export/rib_context.h"

#include "export/rib_declarations.h"
#include "export/rib_errors.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// The context every request writes to; RiContext sets it unchecked and RiEnd clears it, so one
// context is current per process.
RibContext* g_current = nullptr;

// Binary encoding bytes.
enum : unsigned {
    // Octal codes; those marked "+" carry a size or length in their low bits, e.g. a 2-byte
    // integer is kInt1 + 1.
    kInt1 = 0200, // + bytes - 1
    kFixed3Bytes2Fraction = 0212,
    kShortString = 0220, // + length 0..15
    kString1 = 0240,     // + bytes of the length - 1
    kFloat = 0244,
    kRequest = 0246,
    kFloatArray1 = 0310, // + bytes of the count - 1
    kDefineRequest = 0314,
    kDefineToken2 = 0316,
    kToken2 = 0320,
};

// Token numbers are written in 2 bytes, so one file can define at most this many string tokens.
constexpr size_t kMaxStringTokens = 65536;

// The bytes a count or length takes: 1, 2 or 4.
int count_bytes(uint64_t n)
{
    // Example: 255 takes 1 byte, 256 takes 2, 70000 takes 4; 3 is never chosen.
    return n <= 0xff ? 1 : n <= 0xffff ? 2 : 4;
}

} // namespace

RibSettings& RibClientSettings()
{
    // A function-local static: one copy for the run, built on first call and shared by nested
    // contexts.
    static RibSettings settings;
    return settings;
}

RibHandleCounters& RibClientHandles()
{
    static RibHandleCounters counters;
    return counters;
}

// With a null path no file is opened and errno_ stays 0, so good() is false and RiBegin's message
// falls back to EINVAL.
RibContext::RibContext(const char* path, const RibSettings& settings, bool nested_in)
    : indent_step(settings.indent_step < 0 ? 0 : settings.indent_step), nested(nested_in),
      binary(settings.binary), precision(settings.precision), path_(path ? path : "")
{
    // (A negative step is taken as 0: it would wrap the unsigned level into
    // billions of blanks.)
    if (path) {
        // "wb" truncates an existing file; a failed open keeps its errno for RiBegin's message.
        file_ = std::fopen(path, "wb");
        if (!file_)
            errno_ = errno;
    }
}

RibContext::~RibContext()
{
    if (file_)
        std::fclose(file_);
}

void RibContext::fail()
{
    // Only the first failure's errno is kept, so a later error from flush or fclose does not hide
    // the cause.
    if (!failed_)
        errno_ = errno;
    failed_ = true;
}

void RibContext::spill()
{
    if (line_.size() == 0)
        return;
    // A short write of the buffered line marks the context failed.
    if (!line_.write(file_))
        fail();
}

void RibContext::put(const char* s, size_t n)
{
    // Once the context has failed, or never opened, every raw write is dropped.
    if (!good())
        return;
    // Small writes join the buffer; one that does not fit first spills what is buffered, keeping
    // byte order, and goes straight to the file only when larger than an empty buffer.
    if (n <= line_.room()) {
        line_.bytes(s, n);
        return;
    }
    spill();
    if (n <= line_.room())
        line_.bytes(s, n);
    else if (good() && std::fwrite(s, 1, n, file_) != n)
        fail();
}

void RibContext::put(const char* s)
{
    put(s, std::strlen(s));
}

void RibContext::flush()
{
    if (!good())
        return;
    spill();
    // fflush is skipped when spill has just failed.
    if (good() && std::fflush(file_) != 0)
        fail();
}

bool RibContext::close()
{
    // A context whose open failed has nothing to close and reports false.
    if (!file_)
        return false;
    flush();
    const bool closed = std::fclose(file_) == 0;
    // Nulled so the destructor does not close the file again and opened() turns false.
    file_ = nullptr;
    if (!closed)
        fail();
    // False when any earlier write failed, not only fclose.
    return !failed_;
}

void RibContext::putBigEndian(uint32_t v, int bytes)
{
    char b[4];
    // Most significant byte first: 0x1234 in 2 bytes gives 0x12 then 0x34; higher bytes of v are
    // dropped.
    for (int i = 0; i < bytes; ++i)
        b[i] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
    put(b, static_cast<size_t>(bytes));
}

void RibContext::putBinaryString(const char* s, size_t n)
{
    // Lengths 0..15 ride in the code byte; a 300-byte string writes 0241, 0x01, 0x2C, then its
    // text.
    if (n < 16) {
        putByte(kShortString + static_cast<unsigned>(n));
    } else {
        const int bytes = count_bytes(n);
        putByte(kString1 + (bytes == 4 ? 3u : static_cast<unsigned>(bytes - 1)));
        putBigEndian(static_cast<uint32_t>(n), bytes);
    }
    put(s, n);
}

// Quoted, with the three characters that would end or break the string
// escaped as RIB strings spell them.
void RibContext::putAsciiString(const char* s)
{
    put("\"", 1);
    // Unescaped runs are written whole, each escape replacing one character; the last run,
    // possibly empty, follows the loop.
    const char* run = s;
    for (const char* p = s; *p; ++p) {
        const char* escape = *p == '"' ? "\\\"" : *p == '\\' ? "\\\\" : *p == '\n' ? "\\n" : nullptr;
        if (!escape)
            continue;
        put(run, static_cast<size_t>(p - run));
        put(escape, 2);
        run = p + 1;
    }
    put(run);
    put("\"", 1);
}

void RibContext::putNumber(double v)
{
    if (!good())
        return;
    // Spill first so a formatted number never has to split across the buffer's end.
    if (line_.room() < TextLine::kMaxNumber)
        spill();
    line_.g(v, precision);
}

void RibContext::writeIndent()
{
    if (binary)
        return;
    static const char blanks[] = "                                                                ";
    // Written in pieces no longer than the blanks string, so any indentation level works.
    for (uint32_t left = indent_level; left > 0;) {
        const uint32_t k = left < sizeof blanks - 1 ? left : sizeof blanks - 1;
        put(blanks, k);
        left -= k;
    }
}

void RibContext::writeRequest(const char* name)
{
    // The newline ends the previous request's arguments and flush sends that line out before this
    // request starts; the newline byte is written in both encodings.
    put("\n", 1);
    flush();
    if (!binary) {
        writeIndent();
        put(name);
        return;
    }
    auto it = request_codes.find(name);
    // First use of a name in this file: define its code, then use it; codes count from 0 per
    // context, so a nested file defines its own.
    if (it == request_codes.end()) {
        it = request_codes.emplace(name, next_request_code++).first;
        putByte(kDefineRequest);
        putByte(it->second);
        putBinaryString(name, std::strlen(name));
    }
    putByte(kRequest);
    putByte(it->second);
}

void RibContext::writeFloat(RtFloat v)
{
    if (binary) {
        putByte(kFloat);
        uint32_t bits;
        // memcpy copies the float's bits without aliasing the types; they are written big-endian.
        std::memcpy(&bits, &v, sizeof bits);
        putBigEndian(bits, 4);
        return;
    }
    put(" ", 1);
    putNumber(v);
}

void RibContext::writeInt(RtInt v)
{
    if (!binary) {
        if (!good())
            return;
        // Spill when short so the blank and the digits go in as one piece.
        if (line_.room() < TextLine::kMaxNumber)
            spill();
        line_.str(" ").d(v);
        return;
    }
    // The smallest width that holds the value: 200 writes 0201, 0x00, 0xC8; -1 writes 0200, 0xFF.
    const int bytes = v >= -128 && v <= 127 ? 1 : v >= -32768 && v <= 32767 ? 2 : 4;
    putByte(kInt1 + static_cast<unsigned>(bytes - 1));
    putBigEndian(static_cast<uint32_t>(v), bytes);
}

void RibContext::writeString(const char* s)
{
    // A null string is written as an empty one.
    if (!s)
        s = "";
    if (binary) {
        putBinaryString(s, std::strlen(s));
        return;
    }
    put(" ", 1);
    putAsciiString(s);
}

void RibContext::writeToken(const char* s)
{
    if (!s)
        s = "";
    if (!binary) {
        writeString(s);
        return;
    }
    auto it = string_tokens.find(s);
    if (it == string_tokens.end()) {
        // The 16-bit token space is spent: spell the string out instead.
        if (string_tokens.size() >= kMaxStringTokens) {
            putBinaryString(s, std::strlen(s));
            return;
        }
        it = string_tokens.emplace(s, next_string_token++).first;
        putByte(kDefineToken2);
        putBigEndian(it->second, 2);
        putBinaryString(s, std::strlen(s));
    }
    putByte(kToken2);
    putBigEndian(it->second, 2);
}

// The ASCII separator after entry i of n: "]" after the last, two blanks
// between groups, one inside a group.
namespace {
const char* separator(int64_t i, int64_t n, int group)
{
    // Example n 6, group 3: separators " ", " ", "  ", " ", " ", "]".
    if (i == n - 1)
        return "]";
    return group > 0 && (i + 1) % group == 0 ? "  " : " ";
}
} // namespace

void RibContext::writeFloatArray(int64_t n, const RtFloat* v, int group)
{
    // A negative count writes an empty array.
    if (n < 0)
        n = 0;
    if (binary) {
        const int bytes = count_bytes(static_cast<uint64_t>(n));
        putByte(kFloatArray1 + (bytes == 4 ? 3u : static_cast<unsigned>(bytes - 1)));
        putBigEndian(static_cast<uint32_t>(n), bytes);
        for (int64_t i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &v[i], sizeof bits);
            putBigEndian(bits, 4);
        }
        return;
    }
    // An empty array is " []" at once; otherwise the last separator closes the bracket.
    put(n ? " [" : " []");
    for (int64_t i = 0; i < n; ++i) {
        putNumber(v[i]);
        put(separator(i, n, group));
    }
}

void RibContext::writeIntArray(int64_t n, const RtInt* v, int group)
{
    if (n < 0)
        n = 0;
    put(" [", 2);
    for (int64_t i = 0; i < n; ++i) {
        if (binary) {
            writeInt(v[i]);
        } else {
            if (!good())
                return;
            if (line_.room() < TextLine::kMaxNumber)
                spill();
            // The first value follows "[" with no blank; the closing "]" comes from the last
            // separator, or from the put below when n is 0.
            line_.d(v[i]).str(separator(i, n, group));
        }
    }
    if (binary || n == 0)
        put("]", 1);
}

void RibContext::writeStringArray(int64_t n, const RtString* v, int group)
{
    if (n < 0)
        n = 0;
    put(" [", 2);
    for (int64_t i = 0; i < n; ++i) {
        // Null entries are written as empty strings.
        const char* s = v[i] ? v[i] : "";
        if (binary) {
            putBinaryString(s, std::strlen(s));
        } else {
            putAsciiString(s);
            put(separator(i, n, group));
        }
    }
    if (binary || n == 0)
        put("]", 1);
}

void RibContext::openBlock(bool comment)
{
    if (comment && !binary)
        put(" # {");
    indent_level += static_cast<uint32_t>(indent_step);
}

void RibContext::writeClosingRequest(const char* name, bool comment)
{
    // Decremented before writing, so the closing request lines up with its opening one; the check
    // keeps the unsigned level from wrapping when closes outnumber opens.
    if (indent_level >= static_cast<uint32_t>(indent_step))
        indent_level -= static_cast<uint32_t>(indent_step);
    writeRequest(name);
    if (comment && !binary)
        put(" # }");
}

RtContextHandle RiGetContext()
{
    return g_current;
}

void RiContext(RtContextHandle handle)
{
    g_current = handle;
}

RibContext* RibCurrentContext(const char* request)
{
    if (g_current)
        return g_current;
    // E.g. "RiDeclare(): No Current Context".
    const std::string message = std::string("Ri") + request + "(): No Current Context";
    RibError(RIE_NOTSTARTED, RIE_ERROR, message.c_str());
    return nullptr;
}

void RiBegin(RtToken name)
{
    // Nested means another context is current; only an outermost begin resets the handle counters
    // and the declaration map.
    const bool nested = g_current != nullptr;
    if (!nested)
        RibClientHandles() = RibHandleCounters();
    RibContext* c = nullptr;
    try {
        c = new RibContext(name, RibClientSettings(), nested);
    } catch (const std::bad_alloc&) {
        c = nullptr;
    }
    // Set before any check, so a context whose file failed to open stays current and its requests
    // write nothing; after an allocation failure none is current.
    g_current = c;
    if (!c) {
        RibError(RIE_NOMEM, RIE_SEVERE, "RiBegin(): Memory Allocation Error");
        return;
    }
    if (!nested)
        RibDeclarations_reset();
    if (!c->good()) {
        const std::string message =
            "RiBegin(): Cannot Open '" + c->path() + "': " + std::strerror(c->error() ? c->error() : EINVAL);
        RibError(RIE_SYSTEM, RIE_SEVERE, message.c_str());
        return;
    }
    // Nested files get the Entity header; the flush puts the header on its own line before
    // "version".
    c->put(nested ? "##RenderMan RIB-Structure 1.1 Entity\n" : "##RenderMan RIB-Structure 1.1\n");
    c->flush();
    c->put("version");
    if (c->binary) {
        // 3.03 as a fixed-point number of three bytes, two of them fraction.
        static const char version[] = {'\212', '\003', '\007', '\256'};
        c->put(version, sizeof version);
    } else {
        c->put(" 3.03");
    }
}

RtInt RiEnd()
{
    RibContext* c = g_current;
    if (!c)
        return 0;
    g_current = nullptr;
    // A file that never opened was reported by RiBegin.
    const bool opened = c->opened();
    const bool ok = c->close();
    if (!ok && opened) {
        const std::string message =
            "RiEnd(): Cannot Write '" + c->path() + "': " + std::strerror(c->error() ? c->error() : EIO);
        RibError(RIE_SYSTEM, RIE_SEVERE, message.c_str());
    }
    // Deleted whether or not the write succeeded; a handle saved with RiGetContext no longer
    // points to a live context.
    delete c;
    return ok ? 1 : 0;
}
