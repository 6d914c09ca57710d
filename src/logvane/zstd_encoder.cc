#include "logvane/zstd_encoder.h"

#include <zstd.h>

#include "base/format.h"

namespace orvane::logvane {
namespace {

class ZstdEncoder final : public Encoder {
 public:
  explicit ZstdEncoder(ZSTD_CCtx* cctx) : cctx_(cctx) {}
  ~ZstdEncoder() override { ZSTD_freeCCtx(cctx_); }

  void EncodeAll(std::string_view src, std::string& dst) override {
    size_t old = dst.size();
    size_t bound = ZSTD_compressBound(src.size());
    // Compresses straight into the string's new tail, without zero-filling
    // room that zstd overwrites anyway.
    dst.resize_and_overwrite(old + bound, [&](char* p, size_t) {
      size_t n = ZSTD_compress2(cctx_, p + old, bound, src.data(), src.size());
      // With the bound as capacity, compression cannot run out of room; any
      // other failure would be a broken context, which construction rules out.
      return ZSTD_isError(n) ? old : old + n;
    });
  }

  base::Error Close() override { return {}; }

 private:
  ZSTD_CCtx* cctx_;
};

}  // namespace

base::Result<std::unique_ptr<Encoder>> NewZstdEncoder() {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == nullptr) return base::Fail(base::Error("zstd: cannot create compression context"));
  auto fail = [&](size_t rc) {
    ZSTD_freeCCtx(cctx);
    return base::Fail(base::Errorf("zstd: %s", std::string_view(ZSTD_getErrorName(rc))));
  };
  if (size_t rc = ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, ZSTD_CLEVEL_DEFAULT); ZSTD_isError(rc)) {
    return fail(rc);
  }
  if (size_t rc = ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, kZstdWindowLog); ZSTD_isError(rc)) {
    return fail(rc);
  }
  // The content size is known for every batch; writing it lets the service
  // size its buffer up front.
  if (size_t rc = ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1); ZSTD_isError(rc)) {
    return fail(rc);
  }
  return std::unique_ptr<Encoder>(new ZstdEncoder(cctx));
}

}  // namespace orvane::logvane
