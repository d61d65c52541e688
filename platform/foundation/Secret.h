#pragma once
// Secrets in memory: passwords, keys, key schedules, random pools and texts that carry
// credentials. A Secret is move-only and wipes its bytes when it is destroyed, reassigned
// or moved from, so neither a freed block nor a dead stack frame keeps them.
//
// Secret<T>              a fixed record (an array, a struct of arrays) stored inline; T must
//                        be trivially copyable, and all-zero bytes are its wiped state.
// Secret<std::vector<E>> a run of E whose length is fixed by the caller.
// Secret<std::string>    a text; it grows through its own calls only, wiping what it leaves.
//
// A secret handed out as a plain copy (a std::string, a socket's write queue) is outside
// this type's reach: keep such copies short-lived.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform {

// Clears n bytes at p in a way the compiler may not drop as a dead store, unlike a memset
// of memory that is not read again.
void secureWipe(void* p, std::size_t n) noexcept;

template <typename T>
class Secret {
    static_assert(std::is_trivially_copyable_v<T>, "Secret<T> keeps plain records; see the other forms");

public:
    Secret() noexcept : value_{} {}
    explicit Secret(const T& value) noexcept : value_(value) {}
    Secret(Secret&& other) noexcept : value_(other.value_) { other.wipe(); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            wipe();
            value_ = other.value_;
            other.wipe();
        }
        return *this;
    }
    Secret& operator=(const T& value) noexcept {
        wipe();
        value_ = value;
        return *this;
    }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { wipe(); }

    T& get() noexcept { return value_; }
    const T& get() const noexcept { return value_; }
    T* operator->() noexcept { return &value_; }
    const T* operator->() const noexcept { return &value_; }

    // Back to all-zero bytes.
    void wipe() noexcept { secureWipe(&value_, sizeof value_); }

private:
    T value_;
};

template <typename E>
class Secret<std::vector<E>> {
    static_assert(std::is_trivially_copyable_v<E>, "Secret<std::vector<E>> keeps plain elements");

public:
    Secret() = default;
    // count zero elements.
    explicit Secret(std::size_t count) : items_(count) {}
    Secret(const E* items, std::size_t count) : items_(items, items + count) {}
    Secret(Secret&& other) noexcept : items_(std::move(other.items_)) { other.items_.clear(); }
    Secret& operator=(Secret&& other) noexcept {
        if (this != &other) {
            wipe();
            items_ = std::move(other.items_);
            other.items_.clear();
        }
        return *this;
    }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { wipe(); }

    E* data() noexcept { return items_.data(); }
    const E* data() const noexcept { return items_.data(); }
    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    E& operator[](std::size_t i) noexcept { return items_[i]; }
    const E& operator[](std::size_t i) const noexcept { return items_[i]; }

    // Wipes the elements and lets the storage go.
    void wipe() noexcept {
        if (!items_.empty()) secureWipe(items_.data(), items_.size() * sizeof(E));
        std::vector<E>().swap(items_);
    }

private:
    std::vector<E> items_;
};

template <>
class Secret<std::string> {
public:
    Secret() = default;
    // Implicit, so that a literal or a text read from a field can stand where a secret is
    // expected; the source is the caller's to wipe.
    Secret(std::string_view text) { assign(text); }
    Secret(const char* text) : Secret(std::string_view(text != nullptr ? text : "")) {}
    Secret(Secret&& other) noexcept : chars_(std::move(other.chars_)) { other.chars_.clear(); }
    Secret& operator=(Secret&& other) noexcept;
    Secret& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    Secret& operator=(const char* text) { return *this = std::string_view(text != nullptr ? text : ""); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { wipe(); }

    std::string_view view() const noexcept {
        return chars_.empty() ? std::string_view() : std::string_view(chars_.data(), chars_.size() - 1);
    }
    // NUL-terminated; "" when empty.
    const char* c_str() const noexcept { return chars_.empty() ? "" : chars_.data(); }
    std::size_t size() const noexcept { return chars_.empty() ? 0 : chars_.size() - 1; }
    bool empty() const noexcept { return size() == 0; }

    void assign(std::string_view text);
    // Grows into a new block; the old one is wiped before it is freed.
    void append(std::string_view text);
    Secret& operator+=(std::string_view text) {
        append(text);
        return *this;
    }
    // A second secret with the same text, for the rare holder that must be copied.
    Secret copy() const { return Secret(view()); }
    void clear() noexcept { wipe(); }
    void wipe() noexcept;

    friend bool operator==(const Secret& a, const Secret& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Secret& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Secret& a, const char* b) noexcept {
        return a.view() == std::string_view(b != nullptr ? b : "");
    }

private:
    std::vector<char> chars_;  // the text and a NUL, or nothing
};

}  // namespace platform
