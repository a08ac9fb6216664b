/*
 * Writes nested chunks, each an id, a length field and a payload, into a ChunkStream. A node
 * writes its header at the end of the stream when it is built. finish, also run by the destructor,
 * closes any children still open; for a growing node it then seeks back and patches the length
 * with the payload size, plus the header when so configured. A presized node keeps its reserved
 * size as the length and fills its zeroed reservation in place, while a parent owns its children
 * by id bytes, allows one growing child at a time, and adds each closed child's header and payload
 * to its own size.
 */
#include "export/chunk_node.h"

#include "export/chunk_output.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

int field_bytes(int lengthWidth)
{
    // CHUNK_LENGTH_16 gives a 2-byte length field; any other value gives 4.
    return lengthWidth == CHUNK_LENGTH_16 ? 2 : 4;
}

// component x 255 truncated toward zero, kept inside a byte (NaN gives 0)
uint8_t color_byte(float c)
{
    // 0.5 gives 127.5 and so 127; 1.2 gives 255; negative input gives 0.
    const double v = static_cast<double>(c) * 255.0;
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

// value x 100 truncated toward zero; what does not fit keeps its low 16 bits
uint16_t percent_value(float value)
{
    // 0.5 gives 50; -0.01 gives -1, written as 65535; 700 gives 70000, kept as 4464 once bit 16 is
    // lost.
    const double v = std::trunc(static_cast<double>(value) * 100.0);
    if (!(v == v))
        return 0;
    const double limited = v < -2147483648.0 ? -2147483648.0 : v > 2147483647.0 ? 2147483647.0 : v;
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(limited)));
}

void put_number(uint8_t* out, uint32_t value, int width, int byteOrder)
{
    for (int i = 0; i < width; ++i) {
        // 0x1234 in 2 bytes is 34 12 little-endian and 12 34 otherwise; bytes above the width are
        // dropped.
        const int shift = byteOrder == CHUNK_LITTLE_ENDIAN ? 8 * i : 8 * (width - 1 - i);
        out[i] = static_cast<uint8_t>(value >> shift);
    }
}

// A numeric id as written: two bytes in the file's byte order.
std::string id_bytes(uint16_t id, int byteOrder)
{
    uint8_t b[2];
    put_number(b, id, 2, byteOrder);
    return std::string(reinterpret_cast<const char*>(b), 2);
}

} // namespace

// headerSize_ is the id length plus the length field, so a 2-byte id with a 4-byte field gives 6.
// A node on a missing or failed stream writes no header at all.
ChunkNode::ChunkNode(const std::string& idBytes, int lengthWidth, int byteOrder, bool lengthIncludesHeader,
                     uint32_t reservedSize, bool presized, ChunkStream* stream)
    : stream_(stream), lengthWidth_(lengthWidth), byteOrder_(byteOrder),
      headerSize_(static_cast<uint16_t>(idBytes.size() + field_bytes(lengthWidth))), reservedSize_(reservedSize),
      presized_(presized), lengthIncludesHeader_(lengthIncludesHeader)
{
    // The header: id, the length field holding the reservation, the
    // reservation as zeros. It goes to the end of what is written: where
    // presized lists were filled out of step, the put position can still lie
    // inside one of them.
    if (!ready())
        return;
    stream_->seek(stream_->size());
    stream_->write(idBytes.data(), idBytes.size());
    lengthPos_ = stream_->tell();
    uint8_t field[4];
    // For a growing node the reservation is 0, so the length field starts as a zero placeholder
    // that finish overwrites.
    number(field, reservedSize_, field_bytes(lengthWidth_));
    stream_->write(field, static_cast<size_t>(field_bytes(lengthWidth_)));
    writePos_ = stream_->tell();
    stream_->write_zeros(reservedSize_);
}

ChunkNode::ChunkNode(uint16_t id, int lengthWidth, int byteOrder, bool lengthIncludesHeader, ChunkStream* stream)
    : ChunkNode(id_bytes(id, byteOrder), lengthWidth, byteOrder, lengthIncludesHeader, 0, false, stream)
{
}

ChunkNode::ChunkNode(const std::string& id, int lengthWidth, int byteOrder, bool lengthIncludesHeader,
                     ChunkStream* stream)
    : ChunkNode(id, lengthWidth, byteOrder, lengthIncludesHeader, 0, false, stream)
{
}

ChunkNode::ChunkNode(const std::string& id, int lengthWidth, int byteOrder, bool lengthIncludesHeader,
                     uint32_t reservedSize, ChunkStream* stream)
    : ChunkNode(id, lengthWidth, byteOrder, lengthIncludesHeader, reservedSize, true, stream)
{
}

ChunkNode::~ChunkNode()
{
    // Destroying a node finishes it, so an unclosed node still gets its children closed and its
    // length patched.
    finish();
}

bool ChunkNode::ready() const
{
    return stream_ && stream_->good();
}

void ChunkNode::number(uint8_t* out, uint32_t value, int width) const
{
    put_number(out, value, width, byteOrder_);
}

std::string ChunkNode::numericKey(uint16_t id) const
{
    return id_bytes(id, byteOrder_);
}

// Children left open are closed (and counted) first; then the length.
void ChunkNode::finish()
{
    if (finished_)
        return;
    // Each pass erases the child it closes, so the loop ends once no child is left.
    while (!children_.empty())
        closeRegistered(children_.begin()->first);
    finished_ = true;
    // A presized node keeps its reservation as its length, and a failed stream gets no patch.
    // finished_ is set before this, so a second finish returns at once.
    if (!ready() || presized_)
        return;
    const uint64_t back = stream_->tell();
    stream_->seek(lengthPos_);
    uint8_t field[4];
    const int width = field_bytes(lengthWidth_);
    // A payload of 10 with a 6-byte header writes 16 when the length includes the header and 10
    // when it does not.
    number(field, payloadSize_ + (lengthIncludesHeader_ ? headerSize_ : 0), width);
    stream_->write(field, static_cast<size_t>(width));
    stream_->seek(back);
}

ChunkNode* ChunkNode::open(const std::string& key, int lengthWidth, uint32_t reservedSize, bool presized)
{
    // A second child under a key still registered, or any child while a growing one is open, is
    // refused with null.
    if (childOpen_ || children_.count(key))
        return nullptr;
    // A growing child opens only when no child at all is registered.
    if (!presized && !children_.empty())
        return nullptr;
    // The child inherits byte order, length rule and stream; only its length width and reservation
    // may differ. Because of nothrow, a failed allocation returns null.
    std::unique_ptr<ChunkNode> node(new (std::nothrow) ChunkNode(key, lengthWidth, byteOrder_, lengthIncludesHeader_,
                                                                 reservedSize, presized, stream_));
    if (!node)
        return nullptr;
    ChunkNode* made = node.get();
    children_.emplace(key, std::move(node));
    if (!presized)
        childOpen_ = true;
    return made;
}

ChunkNode* ChunkNode::openChild(uint16_t id)
{
    return open(numericKey(id), lengthWidth_, 0, false);
}

ChunkNode* ChunkNode::openChild(const std::string& id, int lengthWidth)
{
    return open(id, lengthWidth, 0, false);
}

ChunkNode* ChunkNode::openPresizedChild(const std::string& id, int lengthWidth, uint32_t reservedSize)
{
    return open(id, lengthWidth, reservedSize, true);
}

void ChunkNode::closeRegistered(const std::string& key)
{
    auto it = children_.find(key);
    if (it == children_.end())
        return;
    ChunkNode* c = it->second.get();
    c->finish();
    if (!c->presized_)
        childOpen_ = false;
    // The child's header and payload both count toward the parent's payload.
    payloadSize_ += c->headerSize_ + c->payloadSize_;
    children_.erase(it);
}

void ChunkNode::closeChild(uint16_t id)
{
    closeRegistered(numericKey(id));
}

void ChunkNode::closeChild(const std::string& id)
{
    closeRegistered(id);
}

ChunkNode* ChunkNode::child(uint16_t id) const
{
    return child(numericKey(id));
}

ChunkNode* ChunkNode::child(const std::string& id) const
{
    auto it = children_.find(id);
    return it == children_.end() ? nullptr : it->second.get();
}

// ------------------------------------------------------------ data

void ChunkNode::put(const uint8_t* bytes, size_t n)
{
    if (!ready())
        return;
    // Writes go to this node's own put position, so a presized node fills its reservation in
    // place; a failed write leaves both size and position unchanged.
    stream_->seek(writePos_);
    stream_->write(bytes, n);
    if (!stream_->good())
        return;
    payloadSize_ += static_cast<uint32_t>(n);
    writePos_ = stream_->tell();
}

void ChunkNode::writeInt(uint32_t value)
{
    uint8_t b[4];
    number(b, value, 4);
    put(b, 4);
}

void ChunkNode::writeFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeInt(bits);
}

void ChunkNode::writeShort(uint16_t value)
{
    uint8_t b[2];
    number(b, value, 2);
    put(b, 2);
}

void ChunkNode::writeFloats(const float* xyz)
{
    uint8_t b[12];
    for (int i = 0; i < 3; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &xyz[i], 4);
        number(b + 4 * i, bits, 4);
    }
    put(b, 12);
}

void ChunkNode::writeString(const char* text, bool padEven)
{
    const size_t n = text ? std::strlen(text) : 0;
    // A null text writes just the terminator; "ab" becomes 3 bytes, padded to 4 when padEven is
    // set.
    std::string bytes(text ? text : "", n);
    bytes.push_back('\0');
    if (padEven && bytes.size() % 2 == 1)
        bytes.push_back('\0');
    put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void ChunkNode::writeVX(uint32_t index)
{
    // The most significant byte always goes first, whatever byteOrder_ says. 0x1234 gives 12 34,
    // and 0x10000 gives FF 01 00 00, keeping only the low three bytes.
    if (index <= 0xFEFF) {
        const uint8_t b[2] = {static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
        put(b, 2);
        return;
    }
    const uint8_t b[4] = {0xFF, static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 8),
                          static_cast<uint8_t>(index)};
    put(b, 4);
}

void ChunkNode::writeId(const char* four)
{
    uint8_t b[4] = {};
    // Copies up to four characters, stopping at the first zero; the rest stays zero, and a null
    // pointer gives four zero bytes.
    for (int i = 0; i < 4 && four && four[i]; ++i)
        b[i] = static_cast<uint8_t>(four[i]);
    put(b, 4);
}

void ChunkNode::subChunk(uint16_t id, const uint8_t* data, uint32_t n)
{
    // The buffer holds the 6-byte header and at most 4 data bytes, so n must not exceed 4; the
    // length 6 + n counts the header.
    uint8_t b[6 + 4];
    number(b, id, 2);
    number(b + 2, 6 + n, 4);
    std::memcpy(b + 6, data, n);
    put(b, 6 + n);
}

void ChunkNode::writeColor24Chunk(float r, float g, float b)
{
    const uint8_t rgb[3] = {color_byte(r), color_byte(g), color_byte(b)};
    // Both colour writers send the same three bytes, under id 0x0011 here and 0x0012 in the linear
    // one.
    subChunk(0x0011, rgb, 3);
}

void ChunkNode::writeLinColor24Chunk(float r, float g, float b)
{
    const uint8_t rgb[3] = {color_byte(r), color_byte(g), color_byte(b)};
    subChunk(0x0012, rgb, 3);
}

void ChunkNode::writePercentChunk(float value)
{
    uint8_t v[2];
    number(v, percent_value(value), 2);
    subChunk(0x0030, v, 2);
}

void ChunkNode::writeRaw(const void* data, size_t n)
{
    if (!ready() || n == 0)
        return;
    // Raw bytes are appended at the end of the stream, not at writePos_, and writePos_ does not
    // move; an empty write or a bad stream does nothing.
    stream_->seek(stream_->size());
    stream_->write(data, n);
    if (stream_->good())
        payloadSize_ += static_cast<uint32_t>(n);
}
