#pragma once
// What the chunk writers (3D Studio and LightWave) share: the one output
// file, the random generator that names image clips, and the warning text
// an export leaves for the user.
//
// ChunkStream is a binary output file with a put position that can be moved
// back and forth, as a chunk tree needs: headers are patched with their
// final lengths when chunks close, and presized chunks are filled in
// parallel. Writes go into a cache of pages and reach the file a page at a
// time, so the many small writes and seeks of a chunk writer cost no system
// call each. The bytes on file are exactly those of an unbuffered stream
// that saw the same seeks and writes; a region never written reads as zero.
//
// Life of the shared file: ChunkOutput_open makes it (truncating the path),
// ChunkOutput_close writes back what is cached and closes it. One export at
// a time; the writers of one export all use the same file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ChunkStream {
public:
    // Pages of page_size bytes, at most max_pages of them held at once.
    explicit ChunkStream(size_t page_size = 64 * 1024, size_t max_pages = 64);
    ~ChunkStream();
    ChunkStream(const ChunkStream&) = delete;
    ChunkStream& operator=(const ChunkStream&) = delete;

    // Creates or truncates path for writing; false (and a failed stream) when
    // it cannot be opened. Never waits for a reader of a FIFO.
    bool open(const char* path);
    // Opened, and no write has failed.
    bool good() const { return fd_ >= 0 && !failed_; }
    // The system's reason for the first failure (0: none known).
    int error() const { return error_; }
    bool opened() const { return opened_; }
    uint64_t tell() const { return pos_; }
    void seek(uint64_t pos) { pos_ = pos; }
    // Writes at the put position and moves it past what was written.
    void write(const void* data, size_t n);
    void write_zeros(size_t n);
    // Marks the file as failed: nothing more is written, and close removes it.
    void fail() { failed_ = true; }
    // Writes back the cache and closes the file: true when everything
    // reached it. A failed regular file that this stream created or
    // truncated is removed (a device such as /dev/full stays).
    bool close();
    uint64_t size() const { return size_; }

private:
    struct Page {
        std::unique_ptr<uint8_t[]> bytes;
        size_t lo = 0, hi = 0; // the written range inside the page
        uint64_t used = 0;     // for the choice of the page to write back
    };
    Page* page_for(uint64_t index);
    void write_back(uint64_t index, Page& page);
    void write_direct(uint64_t offset, const uint8_t* data, size_t n);
    void put(uint64_t offset, const uint8_t* data, size_t n);

    size_t page_size_;
    size_t max_pages_;
    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
    bool opened_ = false;
    std::string path_;
    uint64_t pos_ = 0;
    uint64_t size_ = 0;        // end of the furthest write (zeros included)
    uint64_t on_file_ = 0;     // end of the furthest byte written to the file
    uint64_t clock_ = 0;
    std::unordered_map<uint64_t, Page> pages_;
    std::unordered_set<uint64_t> written_back_; // pages that reached the file once
    uint64_t last_index_ = UINT64_MAX;
    Page* last_page_ = nullptr;
};

// The shared output file of the chunk writers. Open makes a new one (the
// old one, if any, is closed first); it is never null except when memory
// runs out, and is in the failed state when the path could not be opened.
ChunkStream* ChunkOutput_open(const char* path);
ChunkStream* ChunkOutput_get();
// Closes and destroys the shared file: 1 when it was opened and everything
// reached it, else 0 (no file at all gives 0).
int ChunkOutput_close();
// The system's reason why the file last closed was not written whole (0:
// none known).
int ChunkOutput_error();

// The chunk writers' random generator: the formula generator's sequence on
// a state of its own, so an export leaves the formulas' sequence alone.
void ChunkRandom_seed(uint32_t seed);
int ChunkRandom_next(); // 0 to 32767

// The warning text of an export (the 3D Studio texture names that had to
// be cut, faces that named vertices never sent).
void ThreeDS_warning_clear();
const char* ThreeDS_warning_get(); // NULL when empty
void ThreeDS_warning_append(const std::string& line);

// The export status text: the warning text followed by the line that
// reported a failure of the file ("" when none); none when both are empty.
void ChunkOutput_status_set(const std::string& failure);
