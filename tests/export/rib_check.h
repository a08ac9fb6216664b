#pragma once
// Reading back what the RenderMan Interface client writes, with no RIB
// reader on the machine: tests/export/rib_decode.py, written from the
// published encoding tables, turns an ASCII or binary file into tokens;
// a call sequence written in both encodings must decode the same.
#include "export/rib.h"
#include "tests/export/obj_check.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace export_test {

struct RibTokens {
    bool ok = false;
    std::vector<std::string> tokens;
    std::string error; // the decoder's standard error
};

// `/usr/bin/python3 tests/export/rib_decode.py [--comments] path` (Debian's
// interpreter, not whichever python3 comes first on the PATH), run with an
// argument vector.
inline RibTokens rib_decode(const std::string& path, bool comments = false)
{
    RibTokens r;
    QStringList args{QString::fromStdString(sylvo_test::source_path("tests/export/rib_decode.py"))};
    if (comments)
        args << "--comments";
    args << QString::fromStdString(path);
    QProcess p;
    p.start("/usr/bin/python3", args);
    if (!p.waitForFinished(120000)) {
        r.error = "python3 did not finish";
        return r;
    }
    r.error = p.readAllStandardError().toStdString();
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        r.tokens.push_back(line.toLatin1().toStdString());
    return r;
}

// The client's process-wide state as at start: no context, default
// settings, the print handler, no last error.
inline void rib_reset()
{
    while (RiGetContext())
        RiEnd();
    RibClientSettings() = RibSettings();
    RibClientHandles() = RibHandleCounters();
    RiErrorHandler(RiErrorPrint);
    RiLastError = 0;
}

// Tests of the client start and end with its state as at start.
class RibFixture : public testing::Test {
protected:
    void SetUp() override { rib_reset(); }
    void TearDown() override { rib_reset(); }
};

inline void rib_format(const char* format)
{
    RtString f = format;
    RiOption("rib", "format", &f, RI_NULL);
}

struct RibPair {
    std::string ascii, binary; // the files' bytes
    std::vector<std::string> tokens; // decoded from the ASCII file
};

// Runs `calls` (which begins and ends its contexts on the path it is
// given) once in ASCII and once in binary, under the other settings in
// force, and expects both files to decode to the same tokens.
inline RibPair rib_both(const std::function<void(const char* path)>& calls, bool comments = false)
{
    RibPair pair;
    const std::string dir = sylvo_test::scratch_dir();
    const std::string ascii = dir + "/ascii.rib", binary = dir + "/binary.rib";
    rib_format("ascii");
    calls(ascii.c_str());
    rib_format("binary");
    calls(binary.c_str());
    rib_format("ascii");
    pair.ascii = slurp(ascii);
    pair.binary = slurp(binary);
    const RibTokens a = rib_decode(ascii, comments), b = rib_decode(binary, comments);
    EXPECT_TRUE(a.ok) << a.error;
    EXPECT_TRUE(b.ok) << b.error;
    EXPECT_EQ(a.tokens, b.tokens) << "ASCII:\n" << pair.ascii;
    pair.tokens = a.tokens;
    return pair;
}

// The bytes after the header of an outermost binary file.
inline std::string after_binary_header(const std::string& file)
{
    const std::string header = std::string("##RenderMan RIB-Structure 1.1\nversion\212\003\007\256");
    if (file.compare(0, header.size(), header) != 0)
        return "<no binary header>";
    return file.substr(header.size());
}

// The bytes after the two header lines of an outermost ASCII file.
inline std::string after_ascii_header(const std::string& file)
{
    const std::string header = "##RenderMan RIB-Structure 1.1\nversion 3.03";
    if (file.compare(0, header.size(), header) != 0)
        return "<no ASCII header>";
    return file.substr(header.size());
}

} // namespace export_test
