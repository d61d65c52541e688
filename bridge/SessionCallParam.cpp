#include "bridge/SessionCallParam.h"

namespace bridge {

bool WeakReceiver::alive() const {
    if (const auto* watch = std::get_if<platform::LivenessToken::Watch>(&ref_)) return watch->alive();
    return !std::get<std::weak_ptr<const void>>(ref_).expired();
}

std::shared_ptr<const void> WeakReceiver::pin() const {
    if (const auto* object = std::get_if<std::weak_ptr<const void>>(&ref_)) return object->lock();
    return nullptr;
}

bool SessionCallParam::Send(const Value& answer) const { return SendPair(answer, Param_); }

bool SessionCallParam::SendPair(const Value& first, const Value& second) const {
    if (!Sel_) return false;
    // Pinned before the check, so a shared receiver cannot go between the check and the call.
    const std::shared_ptr<const void> pinned = CallBackObj_.pin();
    if (!CallBackObj_.alive()) return false;
    Sel_(first, second);
    return true;
}

}  // namespace bridge
