#pragma once
// What the application's web views keep beside the core's caches (cookies, cached
// responses). The application hands one to QorUtil::deleteCache; without one there is
// nothing of the kind to clear.

namespace bridge {

class WebDataCleaner {
public:
    virtual ~WebDataCleaner() = default;
    virtual void DeleteAllCookies() = 0;
    virtual void RemoveAllCachedResponses() = 0;
};

}  // namespace bridge
