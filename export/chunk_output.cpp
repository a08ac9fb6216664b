/*
 * Implements the paged, seekable output file of the chunk writers and the globals that one export
 * shares. Writes fill zero-initialised cache pages, each tracking its written range. When the
 * cache is full, the least recently used page goes to the file, and from then on its index is
 * written straight through. close writes back the rest, extends the file to the furthest reserved
 * byte and removes a failed regular file.
 */
#include "export/chunk_output.h"

#include "runtime/formula.h"
#include "view/view_bridge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Sizes of zero become 1, so put never divides by zero.
ChunkStream::ChunkStream(size_t page_size, size_t max_pages)
    : page_size_(page_size > 0 ? page_size : 1), max_pages_(max_pages > 0 ? max_pages : 1)
{
}

ChunkStream::~ChunkStream()
{
    close();
}

bool ChunkStream::open(const char* path)
{
    close();
    failed_ = false;
    opened_ = false;
    pos_ = size_ = on_file_ = 0;
    path_ = path ? path : "";
    // A null path leaves fd_ at -1: good() is false and every write is dropped.
    if (!path)
        return false;
    // Not blocking: a FIFO without a reader fails here instead of hanging
    // the program (it could not take the seeks of a chunk file anyway).
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    opened_ = fd_ >= 0;
    error_ = opened_ ? 0 : errno;
    return opened_;
}

void ChunkStream::write_direct(uint64_t offset, const uint8_t* data, size_t n)
{
    // pwrite may take only part of the bytes, so the loop continues with the rest. EINTR retries,
    // while an error or a zero-byte write fails the stream and keeps only the first errno.
    while (n > 0 && !failed_) {
        const ssize_t done = ::pwrite(fd_, data, n, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (!failed_)
                error_ = done < 0 ? errno : EIO;
            failed_ = true;
            return;
        }
        data += done;
        offset += static_cast<uint64_t>(done);
        n -= static_cast<size_t>(done);
        on_file_ = std::max(on_file_, offset);
    }
}

void ChunkStream::write_back(uint64_t index, Page& page)
{
    // Bytes between two writes inside lo..hi go out too; they are zero from the page's allocation.
    // The index mark makes page_for return NULL for this page from now on.
    if (page.hi > page.lo)
        write_direct(index * page_size_ + page.lo, page.bytes.get() + page.lo, page.hi - page.lo);
    written_back_.insert(index);
}

// The cached page of that index, made when the page never reached the file
// (the least recently used page goes to the file to make room); NULL for a
// page already on file, which is then written directly.
ChunkStream::Page* ChunkStream::page_for(uint64_t index)
{
    // The last lookup is remembered, NULL included. Pointers into an unordered_map survive
    // rehashing, so last_page_ stays valid across the emplace below.
    if (index == last_index_)
        return last_page_;
    auto it = pages_.find(index);
    Page* page = nullptr;
    if (it != pages_.end()) {
        page = &it->second;
    } else if (!written_back_.count(index)) {
        if (pages_.size() >= max_pages_) {
            auto oldest = std::min_element(pages_.begin(), pages_.end(),
                                           [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            write_back(oldest->first, oldest->second);
            pages_.erase(oldest);
        }
        Page fresh;
        fresh.bytes.reset(new (std::nothrow) uint8_t[page_size_]());
        if (fresh.bytes) {
            // lo = page_size_ with hi = 0 is an empty range; put narrows it to the bytes written.
            fresh.lo = page_size_;
            page = &pages_.emplace(index, std::move(fresh)).first->second;
        } else {
            written_back_.insert(index); // no memory for it: write through
        }
    }
    last_index_ = index;
    last_page_ = page;
    return page;
}

void ChunkStream::put(uint64_t offset, const uint8_t* data, size_t n)
{
    while (n > 0 && good()) {
        // With 64 KiB pages, offset 65530 and n 10 give 6 bytes at the end of page 0, then 4 at
        // the start of page 1.
        const uint64_t index = offset / page_size_;
        const size_t in = static_cast<size_t>(offset % page_size_);
        const size_t len = std::min(n, page_size_ - in);
        if (Page* page = page_for(index)) {
            if (data)
                std::memcpy(page->bytes.get() + in, data, len);
            else
                std::memset(page->bytes.get() + in, 0, len);
            page->lo = std::min(page->lo, in);
            page->hi = std::max(page->hi, in + len);
            page->used = ++clock_;
        } else if (data) {
            write_direct(offset, data, len);
        } else {
            static const uint8_t zeros[4096] = {};
            for (size_t done = 0; done < len; done += sizeof zeros)
                write_direct(offset + done, zeros, std::min(sizeof zeros, len - done));
        }
        offset += len;
        if (data)
            data += len;
        n -= len;
    }
}

void ChunkStream::write(const void* data, size_t n)
{
    if (!good() || n == 0)
        return;
    put(pos_, static_cast<const uint8_t*>(data), n);
    pos_ += n;
    size_ = std::max(size_, pos_);
}

void ChunkStream::write_zeros(size_t n)
{
    if (!good() || n == 0)
        return;
    // Nothing was ever written past the end: that part is zero already.
    if (pos_ < size_)
        put(pos_, nullptr, static_cast<size_t>(std::min<uint64_t>(n, size_ - pos_)));
    // With size_ 100 and pos_ 90, 20 zeros overwrite 90..99 and just move pos_ and size_ to 110.
    pos_ += n;
    size_ = std::max(size_, pos_);
}

bool ChunkStream::close()
{
    if (fd_ < 0) {
        pages_.clear();
        written_back_.clear();
        last_index_ = UINT64_MAX;
        last_page_ = nullptr;
        return false;
    }
    std::vector<uint64_t> order;
    order.reserve(pages_.size());
    for (const auto& p : pages_)
        order.push_back(p.first);
    // Ascending order writes the file front to back.
    std::sort(order.begin(), order.end());
    for (uint64_t index : order)
        write_back(index, pages_[index]);
    pages_.clear();
    written_back_.clear();
    last_index_ = UINT64_MAX;
    last_page_ = nullptr;
    if (size_ > on_file_) {
        const uint8_t zero = 0;
        write_direct(size_ - 1, &zero, 1); // a trailing reservation never filled
    }
    struct stat st {};
    // The type is read before close; lstat then checks the path again, so that neither a device
    // nor a symbolic link is removed.
    const bool regular = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
    if (::close(fd_) != 0) {
        if (!failed_)
            error_ = errno;
        failed_ = true;
    }
    fd_ = -1;
    struct stat link {};
    if (failed_ && opened_ && regular && ::lstat(path_.c_str(), &link) == 0 && S_ISREG(link.st_mode))
        std::remove(path_.c_str());
    return !failed_;
}

// ------------------------------------------------------------ shared state

namespace {

std::unique_ptr<ChunkStream> g_output;
int g_last_error = 0;
uint32_t g_random_state = 1234;
std::string g_warnings;

} // namespace

ChunkStream* ChunkOutput_open(const char* path)
{
    ChunkOutput_close();
    // The stream is returned even when open fails; callers see that through good().
    g_output.reset(new (std::nothrow) ChunkStream());
    if (g_output)
        g_output->open(path);
    return g_output.get();
}

ChunkStream* ChunkOutput_get()
{
    return g_output.get();
}

int ChunkOutput_error()
{
    return g_last_error;
}

int ChunkOutput_close()
{
    if (!g_output)
        return 0;
    // A stream whose open failed gives 0, and g_last_error takes its error(). The reset's
    // destructor then finds fd_ at -1 and only clears the cache.
    const bool ok = g_output->opened() && g_output->close();
    g_last_error = ok ? 0 : g_output->error();
    g_output.reset();
    return ok ? 1 : 0;
}

void ChunkRandom_seed(uint32_t seed)
{
    g_random_state = seed;
}

int ChunkRandom_next()
{
    // Until ChunkRandom_seed is called, the state starts from 1234.
    return SF_random_step(&g_random_state);
}

void ThreeDS_warning_clear()
{
    g_warnings.clear();
}

const char* ThreeDS_warning_get()
{
    return g_warnings.empty() ? nullptr : g_warnings.c_str();
}

void ThreeDS_warning_append(const std::string& line)
{
    // Lines are joined as given, so each must carry its own line break.
    g_warnings += line;
}

void ChunkOutput_status_set(const std::string& failure)
{
    const std::string text = g_warnings + failure;
    ViewSetStatusText(text.empty() ? nullptr : text.c_str());
}
