#pragma once
// Runs a function on a thread with a small stack, so that a walk that recurses once per
// nesting level fails quickly instead of needing a huge document to show it.

#include <pthread.h>

#include <functional>

inline void RunWithSmallStack(const std::function<void()>& fn, size_t nStackBytes = 256 * 1024) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, nStackBytes);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}
