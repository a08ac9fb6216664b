#pragma once
// The output context of the RenderMan Interface client: one open RIB file
// and the encoders that every request writes with, in the ASCII or the
// binary encoding chosen when the context was begun.
//
// Life: RiBegin creates a context and makes it current; RiEnd closes the
// current one and leaves none current. Contexts nest only through the
// caller, who saves the outer one with RiGetContext before a nested RiBegin
// and restores it with RiContext after RiEnd. A nested context starts its
// own file, indentation, request codes and string tokens, and shares the
// process-wide state below with the outer one.
//
// Process-wide state, one copy for the run: the current context, the
// client settings (changed by RiOption "rib" while no context is current),
// the light and object handle counters (0 at every outermost RiBegin) and
// the declaration map (export/rib_declarations.h).
//
// A file that cannot be opened or written is reported through the error
// handler (export/rib_errors.h): RiBegin reports the open, RiEnd a failed
// write. A failed context stays current so that the caller's requests and
// nesting go on unchanged; it writes nothing.
#include "export/rib_binding.h"
#include "export/text_line.h"

#include <cstdio>
#include <map>
#include <string>

// Settings a context reads when it is begun. Compression and balance are
// kept for the option they come from and read by nothing: files are never
// compressed.
struct RibSettings {
    bool binary = false;
    bool compression = false;
    bool balance = true;
    RtInt precision = 8;   // significant digits of ASCII floats
    RtInt indent_step = 4; // blanks a block indents its ASCII lines
};

RibSettings& RibClientSettings();

// The handles of lights and objects count from 1 after each outermost
// RiBegin; nested contexts continue the numbering.
struct RibHandleCounters {
    RtInt light = 0;
    RtInt object = 0;
};

RibHandleCounters& RibClientHandles();

struct RibContext {
    RibContext(const char* path, const RibSettings& settings, bool nested);
    ~RibContext();
    RibContext(const RibContext&) = delete;
    RibContext& operator=(const RibContext&) = delete;

    uint32_t indent_level = 0;
    int32_t indent_step = 4;
    int32_t u_step = 3; // RiPatchMesh and RiCurves count values with these
    int32_t v_step = 3;
    bool nested = false;
    std::map<std::string, uint8_t> request_codes;
    uint8_t next_request_code = 0;
    std::map<std::string, uint16_t> string_tokens;
    uint16_t next_string_token = 0;
    bool binary = false;
    RtInt precision = 8;

    // A request starts on a new line (the stream is flushed first), after
    // the ASCII indentation; in binary its name is defined once per file
    // and then written as its code.
    void writeRequest(const char* name);
    void writeFloat(RtFloat v);
    void writeInt(RtInt v);
    // Always spelled out.
    void writeString(const char* s);
    // Binary: defined once per file and then referred to by token.
    void writeToken(const char* s);
    // An entry is `group` values: in ASCII, entries are parted by two
    // blanks and the values inside one by one blank (group 0: one blank
    // everywhere, as positional arrays are written).
    void writeFloatArray(int64_t n, const RtFloat* v, int group = 0);
    void writeIntArray(int64_t n, const RtInt* v, int group = 0);
    void writeStringArray(int64_t n, const RtString* v, int group = 0);
    void writeIndent();
    // A parameter list after the request's positional arguments, its values
    // sized by the four storage-class counts (export/rib_declarations.cpp).
    void writeParameterList(RtInt n, const RtToken tokens[], const RtPointer values[], RtInt uniform,
                            RtInt varying, RtInt vertex, RtInt facevarying);

    // Blocks: after a block's opening request and its arguments, the ASCII
    // comment " # {" (when asked) and one indent step more; a closing
    // request is written one step less (never below 0), then " # }".
    void openBlock(bool comment);
    void writeClosingRequest(const char* name, bool comment);

    // Raw bytes into the file (archive records, the header).
    void put(const char* s, size_t n);
    void put(const char* s);
    // Writes out what is buffered and flushes the file.
    void flush();

    // False once the file could not be opened or a write failed.
    bool good() const { return file_ && !failed_; }
    // Whether the file was opened (and not yet closed).
    bool opened() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // The name messages give the file: a file written under another name
    // and renamed when done is reported by the name it will have.
    void show_as(const char* name) { path_ = name ? name : ""; }
    int error() const { return errno_; }
    // Closes the file; false when it was not written whole.
    bool close();

private:
    void putByte(unsigned b) { const char c = static_cast<char>(b); put(&c, 1); }
    void putBigEndian(uint32_t v, int bytes);
    void putBinaryString(const char* s, size_t n);
    void putAsciiString(const char* s);
    void putNumber(double v);
    void spill();
    void fail();

    std::string path_;
    FILE* file_ = nullptr;
    TextLine line_;
    bool failed_ = false;
    int errno_ = 0;
};

// Begins a context writing the named file and makes it current; an outer
// context still current is neither closed nor remembered.
void RiBegin(RtToken name);
// Ends the current context: the file is flushed and closed and no context
// is current. 1 when the file was written whole, 0 when it failed (then
// reported through the error handler) or no context was current.
RtInt RiEnd();
RtContextHandle RiGetContext();
// Makes the given context current, unchecked.
void RiContext(RtContextHandle handle);

// The current context for the named request; without one, the error
// handler hears "Ri<request>(): No Current Context" (RIE_NOTSTARTED,
// RIE_ERROR) and the result is null: the request writes nothing.
RibContext* RibCurrentContext(const char* request);
