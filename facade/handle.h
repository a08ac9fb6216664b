#pragma once
// The facade's handles: each holds one pointer into a core record (null
// allowed), owns nothing, has no virtual functions and is copied by value.
// A handle can also be built from the pointer carried in an integer-sized
// value, and any handle can be refilled with svHandle_set.
#include <cstdint>

template <class T>
class svHandle {
public:
    svHandle() = default;
    explicit svHandle(T* p) : p_(p) {}
    explicit svHandle(intptr_t p) : p_(reinterpret_cast<T*>(p)) {}

    T* pointer() const { return p_; }
    bool isNull() const { return p_ == nullptr; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const svHandle& o) const { return p_ == o.p_; }

protected:
    T* p_ = nullptr;

    template <class H, class U>
    friend H& svHandle_set(H& handle, U* p);
};

// Stores the pointer into any handle and returns the handle.
template <class H, class U>
H& svHandle_set(H& handle, U* p)
{
    handle.p_ = p;
    return handle;
}
