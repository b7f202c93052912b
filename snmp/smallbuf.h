// Array of plain values that keeps up to N of them inside the object and only larger ones on
// the heap, so that short OIDs and octet strings cost no allocation. A cleared buffer keeps
// its heap block for the next value.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T, size_t N>
class SnmpSmallBuf {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");

public:
    SnmpSmallBuf() {}   // the inline values stay unset until written
    SnmpSmallBuf(const T* p, size_t n) { assign(p, n); }
    SnmpSmallBuf(const SnmpSmallBuf& o) { assign(o.data(), o.size_); }
    SnmpSmallBuf(SnmpSmallBuf&& o) noexcept { take(o); }
    SnmpSmallBuf& operator=(const SnmpSmallBuf& o)
    {
        if (this != &o)
            assign(o.data(), o.size_);
        return *this;
    }
    SnmpSmallBuf& operator=(SnmpSmallBuf&& o) noexcept
    {
        if (this != &o) {
            if (!o.heap_) {
                assign(o.inline_, o.size_);
            } else {
                free(heap_);
                take(o);
            }
        }
        return *this;
    }
    ~SnmpSmallBuf()
    {
        if (heap_)
            free(heap_);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T* data() const { return heap_ ? heap_ : inline_; }
    T* data() { return heap_ ? heap_ : inline_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T operator[](size_t i) const { return data()[i]; }

    size_t capacity() const { return cap_; }
    void clear() { size_ = 0; }
    // Room for n values that the caller writes next, dropping the old ones; n <= capacity().
    T* overwrite(size_t n)
    {
        size_ = n;
        return data();
    }
    // Keeps the first n values.
    void trim_to(size_t n)
    {
        if (n < size_)
            size_ = n;
    }
    // p may point into this buffer.
    void assign(const T* p, size_t n)
    {
        if (n > cap_) {
            T* block = grow_block(n);
            if (n)
                memcpy(block, p, n * sizeof(T));
            free(heap_);
            heap_ = block;
            cap_ = n;
        } else if (n) {
            memmove(data(), p, n * sizeof(T));
        }
        size_ = n;
    }
    void push_back(T v)
    {
        if (size_ == cap_)
            reserve(cap_ * 2);
        data()[size_++] = v;
    }
    void reserve(size_t n)
    {
        if (n <= cap_)
            return;
        T* block = grow_block(n);
        memcpy(block, data(), size_ * sizeof(T));
        free(heap_);
        heap_ = block;
        cap_ = n;
    }

    bool operator==(const SnmpSmallBuf& o) const
    {
        return size_ == o.size_ && (size_ == 0 || memcmp(data(), o.data(), size_ * sizeof(T)) == 0);
    }
    bool operator!=(const SnmpSmallBuf& o) const { return !(*this == o); }
    // Element by element, a shorter prefix first.
    bool operator<(const SnmpSmallBuf& o) const
    {
        const T* a = data();
        const T* b = o.data();
        size_t n = size_ < o.size_ ? size_ : o.size_;
        for (size_t i = 0; i < n; i++)
            if (a[i] != b[i])
                return a[i] < b[i];
        return size_ < o.size_;
    }

private:
    static T* grow_block(size_t n)
    {
        T* block = (T*)malloc(n * sizeof(T));
        if (!block)
            throw std::bad_alloc();
        return block;
    }
    void take(SnmpSmallBuf& o)
    {
        size_ = o.size_;
        if (o.heap_) {
            heap_ = o.heap_;
            cap_ = o.cap_;
            o.heap_ = nullptr;
            o.cap_ = N;
        } else {
            heap_ = nullptr;
            cap_ = N;
            memcpy(inline_, o.inline_, size_ * sizeof(T));
        }
        o.size_ = 0;
    }

    size_t size_ = 0;
    size_t cap_ = N;
    T* heap_ = nullptr;
    T inline_[N];
};
