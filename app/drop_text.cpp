#include "app/drop_text.h"

#include "editors/gui_helpers.h"

#include <QDir>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The longest file value taken from a drag text.
constexpr size_t kFileValueBytes = 1023;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};
using Value = std::unique_ptr<char, FreeDeleter>;

Value value_of(const char* text, const char* key)
{
    return Value(findKeyValue(text, key));
}

int id_of(const char* text)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text)
        return 0;
    // Far-off numbers name no entry either way; keep them in int range.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

// A relative name taken from the current directory. Built here rather
// than by the toolkit's file information, which takes a name beginning
// with ':' for one of its own resources.
std::string absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    return QDir::currentPath().toLocal8Bit().toStdString() + "/" + path;
}

// The local path a "file:" value names, or empty when it names none (an
// empty value, a file on another host).
std::string file_path(const char* value)
{
    std::string raw(value, strnlen(value, kFileValueBytes));
    // An escaped NUL would end the name there and name another file.
    if (raw.find("%00") != std::string::npos)
        return std::string();
    unescapeHex(raw.data());
    raw.resize(std::strlen(raw.c_str()));
    // Control characters are never part of a file name a drag means; line
    // breaks end a URL list entry.
    std::string path;
    for (char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b != 127)
            path += c;
    }
    // A URL's authority: "///path" and "//localhost/path" are local.
    if (path.compare(0, 2, "//") == 0) {
        size_t slash = path.find('/', 2);
        if (slash == std::string::npos)
            return std::string();
        const std::string host = path.substr(2, slash - 2);
        if (!host.empty() && QString::fromStdString(host).compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            return std::string();
        path.erase(0, slash);
    }
    return absolute(path);
}

} // namespace

DropRequest decodeDropText(const char* text)
{
    DropRequest request;
    if (!text)
        return request;
    request.kind = DROP_UNKNOWN;
    Value type = value_of(text, "type");
    Value id = value_of(text, "id");
    if (type && id && std::strcmp(type.get(), "component") == 0) {
        request.kind = DROP_COMPONENT;
        request.id = id_of(id.get());
        return request;
    }
    if (type && id && std::strcmp(type.get(), "primitive") == 0) {
        request.kind = DROP_PRIMITIVE;
        request.id = id_of(id.get());
        return request;
    }
    if (Value file = value_of(text, "file")) {
        request.file = file_path(file.get());
        if (!request.file.empty())
            request.kind = DROP_FILE;
    }
    return request;
}

DropRequest decodeDrop(const QMimeData* mime)
{
    DropRequest request;
    if (!mime)
        return request;
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        request.kind = DROP_UNKNOWN;
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            const std::string local = urls.first().toLocalFile().toLocal8Bit().toStdString();
            // No file name holds a NUL (an escaped %00): the name would
            // end there and open another file.
            if (!local.empty() && local.find('\0') == std::string::npos) {
                request.kind = DROP_FILE;
                request.file = absolute(local);
            }
        }
        return request;
    }
    if (mime->hasText())
        return decodeDropText(mime->text().toUtf8().constData());
    return request;
}

bool dropHasText(const QMimeData* mime)
{
    return mime && (mime->hasUrls() || mime->hasText());
}
