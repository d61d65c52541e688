#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Feeds bytes to a digest that works on Block-byte blocks: whole blocks go straight to
// process(ctx, block), a partial one waits in ctx->buffer. ctx->total[0] counts the bytes
// and carries into ctx->total[1].
template <size_t Block, typename Context, typename Process>
void FeedHashBlocks(Context* ctx, const unsigned char* data, int64_t length, Process process) {
  if (length <= 0 || data == nullptr) return;
  size_t left = static_cast<size_t>(length);
  const size_t fill = static_cast<size_t>(ctx->total[0] & (Block - 1));
  const uint64_t before = ctx->total[0];
  ctx->total[0] += left;
  if (ctx->total[0] < before) ++ctx->total[1];
  if (fill != 0) {
    const size_t room = Block - fill;
    if (left < room) {
      std::memcpy(ctx->buffer + fill, data, left);
      return;
    }
    std::memcpy(ctx->buffer + fill, data, room);
    process(ctx, ctx->buffer);
    data += room;
    left -= room;
  }
  for (; left >= Block; left -= Block, data += Block) process(ctx, data);
  if (left > 0) std::memcpy(ctx->buffer, data, left);
}
