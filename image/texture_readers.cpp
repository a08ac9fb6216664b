#include "image/texture_readers.h"

#include "image/image.h"
#include "image/regular_file.h"
#include "report/report.h"

#include <Magick++.h>

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TextureFailureHook g_failure_hook = nullptr;

// Textures load while a frame is drawn: a modal box there would let the
// timers re-enter the drawing, so a failure is a line on the error stream
// and a status text, once per file name. A file that would not open says
// why (why: its error number, 0 when it opened).
void report_bad_texture(const char* path, int why = 0)
{
    static std::set<std::string> reported;
    if (!reported.insert(path).second)
        return;
    std::string text = std::string("Could not load image file '") + path + "'";
    if (why)
        text += std::string(": ") + File_error_text(why);
    text += '.';
    Report_err("%s\n", text.c_str());
    if (g_failure_hook)
        g_failure_hook(text.c_str());
}

bool starts_with(const std::string& bytes, const char* magic, size_t n, size_t at = 0)
{
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

std::string lower_suffix(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(slash ? slash : path, '.');
    std::string s = dot ? dot + 1 : "";
    for (char& c : s)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

// The raster decoder for a file, chosen from its first bytes (or, for
// formats without a signature, from an allow-listed suffix). Formats that
// can read other files or run programs (scripts, vector and page formats,
// "coder:" or "|command" names) are never chosen.
const char* raster_coder(const std::string& bytes, const char* path)
{
    if (starts_with(bytes, "\xFF\xD8\xFF", 3))
        return "JPEG";
    if (starts_with(bytes, "\x89PNG\r\n\x1A\n", 8))
        return "PNG";
    if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6))
        return "GIF";
    if (starts_with(bytes, "II*\0", 4) || starts_with(bytes, "MM\0*", 4))
        return "TIFF";
    if (starts_with(bytes, "BM", 2))
        return "BMP";
    if (starts_with(bytes, "RIFF", 4) && starts_with(bytes, "WEBP", 4, 8))
        return "WEBP";
    if (starts_with(bytes, "8BPS", 4))
        return "PSD";
    if (starts_with(bytes, "\x01\xDA", 2) || starts_with(bytes, "\xDA\x01", 2))
        return "SGI";
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6' &&
        (bytes[2] == ' ' || bytes[2] == '\n' || bytes[2] == '\r' || bytes[2] == '\t' || bytes[2] == '#'))
        return "PNM";
    if (starts_with(bytes, "\0\0\1\0", 4))
        return "ICO";
    const std::string suffix = lower_suffix(path);
    if (suffix == "tga" || suffix == "icb" || suffix == "vda" || suffix == "vst")
        return "TGA";
    if (suffix == "pcx" && !bytes.empty() && bytes[0] == '\x0A')
        return "PCX";
    return nullptr;
}

void magick_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick("sylvo");
        // Textures larger than the image record can hold are refused before
        // their pixels are decoded.
        MagickCore::SetMagickResourceLimit(MagickCore::WidthResource, INT16_MAX);
        MagickCore::SetMagickResourceLimit(MagickCore::HeightResource, INT16_MAX);
    });
}

// Reads a file with the image library through its bytes and an explicit
// decoder; false when the format is not allowed or the library fails.
bool magick_read(const char* path, Magick::Image* image)
{
    if (!path || !*path)
        return false;
    std::string bytes;
    if (!File_read_regular(path, &bytes) || bytes.empty())
        return false;
    const char* coder = raster_coder(bytes, path);
    if (!coder)
        return false;
    magick_init();
    try {
        Magick::Blob blob(bytes.data(), bytes.size());
        image->quiet(true);
        image->magick(coder);
        image->read(blob);
    } catch (const Magick::Warning&) {
        // a usable picture with a complaint
    } catch (const Magick::Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return image->isValid() && image->columns() > 0 && image->rows() > 0;
}

} // namespace

void loadTextureFailureHookSet(TextureFailureHook hook) { g_failure_hook = hook; }

int loadTextureQt(Image* image, const char* path)
{
    // The toolkit opens the name itself: a FIFO or device would block it,
    // and a file that cannot be opened is better reported with its reason.
    const int fd = image && path ? File_open_regular(path) : -1;
    if (fd < 0) {
        report_bad_texture(path ? path : "", image && path ? errno : 0);
        return 0;
    }
    ::close(fd);
    QImageReader reader(QString::fromLocal8Bit(path));
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull() || picture.width() > INT16_MAX || picture.height() > INT16_MAX) {
        report_bad_texture(path);
        return 0;
    }
    bool alpha = picture.hasAlphaChannel();
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    int w = rgba.width(), h = rgba.height();
    if (rgba.isNull() || !Image_size_set(image, w, h)) {
        report_bad_texture(path);
        return 0;
    }
    image->channels = alpha ? 4 : 3;
    uint32_t* pixels = Image_pixels_get(image);
    for (int y = 0; y < h; ++y) {
        const uchar* src = rgba.constScanLine(y);
        uint32_t* dst = pixels + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w);
        for (int x = 0; x < w; ++x, src += 4)
            dst[x] = static_cast<uint32_t>(src[0]) | static_cast<uint32_t>(src[1]) << 8 |
                     static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[3]) << 24;
    }
    return 1;
}

int loadTextureMagick(Image* image, const char* path)
{
    if (!image)
        return 0;
    Magick::Image picture;
    if (!magick_read(path, &picture))
        return 0;
    size_t w = picture.columns(), h = picture.rows();
    if (w > static_cast<size_t>(INT16_MAX) || h > static_cast<size_t>(INT16_MAX))
        return 0;
    int channels;
    try {
        switch (picture.type()) {
        case MagickCore::BilevelType:
        case MagickCore::GrayscaleType: channels = 1; break;
        case MagickCore::PaletteType:
        case MagickCore::TrueColorType: channels = 3; break;
        default: channels = 4; break;
        }
    } catch (const Magick::Exception&) {
        return 0;
    }
    std::vector<uint8_t> rgba(w * h * 4);
    try {
        picture.write(0, 0, w, h, "RGBA", Magick::CharPixel, rgba.data());
    } catch (const Magick::Warning&) {
    } catch (const Magick::Exception&) {
        return 0;
    }
    if (!Image_size_set(image, static_cast<int>(w), static_cast<int>(h)))
        return 0;
    uint32_t* pixels = Image_pixels_get(image);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* src = rgba.data() + y * w * 4;
        uint32_t* dst = pixels + (h - 1 - y) * w;
        for (size_t x = 0; x < w; ++x, src += 4) {
            uint32_t r = src[0], g = src[1], b = src[2];
            if (channels == 1)
                dst[x] = r | r << 8 | r << 16 | 0xFF000000u;
            else if (channels == 3)
                dst[x] = r | g << 8 | b << 16 | 0xFF000000u;
            else
                dst[x] = r | g << 8 | b << 16 | static_cast<uint32_t>(src[3]) << 24;
        }
    }
    Report_out("width: %d height: %d, depth: %d\n", static_cast<int>(w), static_cast<int>(h), channels);
    return channels;
}

int checkImageReadable(const char* path)
{
    if (!path || !*path)
        return 0;
    Magick::Image picture;
    return magick_read(path, &picture) ? 1 : 0;
}
