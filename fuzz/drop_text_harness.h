#pragma once
// Fuzz body shared by the libFuzzer target and the corpus replay test: the
// decoder of what is dropped onto the hierarchy. Byte 0 chooses how the
// rest arrives: as the palettes' text protocol, as plain text in a drag, or
// as a file manager's URL list.
#include "app/drop_text.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string>

namespace drop_text_fuzz {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

inline void check_request(const DropRequest& r)
{
    check(r.kind >= DROP_NONE && r.kind <= DROP_UNKNOWN);
    if (r.kind != DROP_FILE) {
        check(r.file.empty());
        return;
    }
    // A file to open: an absolute path without NULs.
    check(!r.file.empty() && r.file[0] == '/');
    for (char c : r.file)
        check(c != '\0');
}

} // namespace drop_text_fuzz

inline int drop_text_fuzz_one(const uint8_t* data, size_t size)
{
    using namespace drop_text_fuzz;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode == 0) {
        DropRequest r = decodeDropText(text.c_str());
        check_request(r);
        check(r.kind != DROP_NONE);
        if (r.kind == DROP_FILE)
            for (char c : r.file)
                check(static_cast<unsigned char>(c) >= 32 && c != 127);
        return 0;
    }
    QMimeData mime;
    if (mode == 1)
        mime.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    else
        mime.setData(QStringLiteral("text/uri-list"), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    check(dropHasText(&mime) || decodeDrop(&mime).kind == DROP_NONE);
    check_request(decodeDrop(&mime));
    return 0;
}
