#pragma once

#include "foundation/LivenessToken.h"

namespace etrade {

// Delegates are never owned by the controls that report to them. A protocol class derives
// from DelegateBase; a control keeps a DelegateRef, which reads as null once the delegate
// object has been destroyed, so a late report is dropped instead of reaching freed memory.
class DelegateBase {
public:
    DelegateBase() = default;
    DelegateBase(const DelegateBase&) = default;  // the copy gets a token of its own
    DelegateBase& operator=(const DelegateBase&) = default;
    virtual ~DelegateBase() = default;

    platform::LivenessToken::Watch lifetimeToken() const { return alive_.watch(); }

private:
    platform::LivenessToken alive_;
};

template <typename T>
class DelegateRef {
public:
    DelegateRef() = default;
    DelegateRef(T* delegate) { reset(delegate); }  // NOLINT: plain assignment from a pointer

    void reset(T* delegate) {
        ptr_ = delegate;
        alive_ =
            delegate ? static_cast<const DelegateBase&>(*delegate).lifetimeToken() : platform::LivenessToken::Watch();
    }
    DelegateRef& operator=(T* delegate) {
        reset(delegate);
        return *this;
    }
    T* get() const { return alive_.alive() ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T* ptr_ = nullptr;
    platform::LivenessToken::Watch alive_;
};

}  // namespace etrade
