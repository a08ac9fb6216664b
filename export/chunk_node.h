#pragma once
// A chunk of a chunk-structured binary file under construction, for the
// 3D Studio and LightWave writers. A node writes its header (id and length
// field) the moment it is made, counts the bytes of its own data and of its
// closed children, and writes its final length back into its header when it
// closes (at destruction). Per node: a 16- or 32-bit length field, little-
// or big-endian numbers, and whether the stored length counts the header.
//
// Children: an exclusive child locks its parent (no other child may open
// until it closes); presized children carry their final length from the
// start, their payload is reserved as zeros at once, and any number of them
// can be filled in parallel through their own write cursors. A node's own
// data all come before its first child. Headers go to the end of what is
// written, so a list filled out of step is never overwritten. A parent closed with children still
// open closes them first (counted like any closed child).
//
// On a missing or failed stream nodes are still made, registered and closed
// but nothing is written and no size grows by data. One stream per file
// (export/chunk_output.h); one writer at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ChunkStream;

enum : int {
    CHUNK_LENGTH_16 = 1, // lengthWidth: 16-bit length field; other values 32
    CHUNK_LITTLE_ENDIAN = 1, // byteOrder; other values big-endian
};

class ChunkNode {
public:
    // Numeric id (3D Studio): 2 id bytes.
    ChunkNode(uint16_t id, int lengthWidth, int byteOrder, bool lengthIncludesHeader, ChunkStream* stream);
    // String id (the LightWave FORM).
    ChunkNode(const std::string& id, int lengthWidth, int byteOrder, bool lengthIncludesHeader, ChunkStream* stream);
    // Presized: the header carries reservedSize for good.
    ChunkNode(const std::string& id, int lengthWidth, int byteOrder, bool lengthIncludesHeader, uint32_t reservedSize,
              ChunkStream* stream);
    ~ChunkNode();
    ChunkNode(const ChunkNode&) = delete;
    ChunkNode& operator=(const ChunkNode&) = delete;

    // NULL while an exclusive child is open or any child is registered.
    ChunkNode* openChild(uint16_t id);
    ChunkNode* openChild(const std::string& id, int lengthWidth);
    // NULL while an exclusive child is open, or a child of the same id is.
    ChunkNode* openPresizedChild(const std::string& id, int lengthWidth, uint32_t reservedSize);
    // Counts the child's whole size into this node and closes it; nothing
    // for an id not registered.
    void closeChild(uint16_t id);
    void closeChild(const std::string& id);
    // The registered child of that id, or NULL.
    ChunkNode* child(uint16_t id) const;
    ChunkNode* child(const std::string& id) const;
    bool hasChildren() const { return !children_.empty(); }
    bool childOpen() const { return childOpen_; }

    // Data at the node's write cursor; nothing on a missing or failed stream.
    void writeInt(uint32_t value);
    void writeFloat(float value); // by its bit pattern, as writeInt
    void writeShort(uint16_t value);
    void writeFloats(const float* xyz);
    // n characters, a zero, and with padEven one more zero when n + 1 is odd.
    void writeString(const char* text, bool padEven);
    // The LightWave variable-length index, always big-endian.
    void writeVX(uint32_t index);
    void writeId(const char* four);
    // Complete 3D Studio sub-chunks: COLOR_24 (0x0011), LIN_COLOR_24
    // (0x0012), each component x 255 clamped to 0..255; INT_PERCENTAGE
    // (0x0030), value x 100 truncated toward zero into 16 bits.
    void writeColor24Chunk(float r, float g, float b);
    void writeLinColor24Chunk(float r, float g, float b);
    void writePercentChunk(float value);
    // Bytes at the end of the stream, counted, the cursor left alone.
    void writeRaw(const void* data, size_t n);

    uint32_t payloadSize() const { return payloadSize_; }
    uint16_t headerSize() const { return headerSize_; }
    bool presized() const { return presized_; }

    // Records appended (points, faces, tags, map entries), kept by the
    // writer that fills the node.
    uint32_t itemCount = 0;

private:
    ChunkNode(const std::string& idBytes, int lengthWidth, int byteOrder, bool lengthIncludesHeader,
              uint32_t reservedSize, bool presized, ChunkStream* stream);
    ChunkNode* open(const std::string& key, int lengthWidth, uint32_t reservedSize, bool presized);
    void closeRegistered(const std::string& key);
    void finish();
    bool ready() const;
    void put(const uint8_t* bytes, size_t n);
    void number(uint8_t* out, uint32_t value, int width) const;
    void subChunk(uint16_t id, const uint8_t* data, uint32_t n);
    std::string numericKey(uint16_t id) const;

    std::map<std::string, std::unique_ptr<ChunkNode>> children_;
    bool childOpen_ = false;
    uint32_t payloadSize_ = 0;
    ChunkStream* stream_;
    int lengthWidth_;
    int byteOrder_;
    uint16_t headerSize_;
    uint32_t reservedSize_;
    bool presized_;
    bool lengthIncludesHeader_;
    uint64_t lengthPos_ = 0;
    uint64_t writePos_ = 0;
    bool finished_ = false;
};
