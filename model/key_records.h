#pragma once
// Key arrays of records that an owner holds by pointer: the record of key k
// is the pointer stored at owners[k] + offset.
#include <cstring>
#include <new>

template <class T>
class SD_KeyRecords {
public:
    SD_KeyRecords(void* const* owners, int offset, int count)
        : data_(count <= 16 ? local_ : new (std::nothrow) void*[count > 0 ? count : 1])
    {
        ok_ = owners && count > 0 && data_;
        for (int k = 0; ok_ && k < count; ++k) {
            T* record;
            std::memcpy(&record, static_cast<const char*>(owners[k]) + offset, sizeof record);
            data_[k] = record;
            ok_ = record != nullptr;
        }
    }
    ~SD_KeyRecords()
    {
        if (data_ != local_)
            delete[] data_;
    }
    SD_KeyRecords(const SD_KeyRecords&) = delete;
    SD_KeyRecords& operator=(const SD_KeyRecords&) = delete;

    // False when an argument is missing or some key holds no record.
    bool ok() const { return ok_; }
    void* const* owners() const { return data_; }
    T* operator[](int k) const { return static_cast<T*>(data_[k]); }

private:
    void* local_[16];
    void** data_;
    bool ok_;
};
