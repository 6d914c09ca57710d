// Per-DPI instances: InstanceForDPI(object, dpi) gives the object itself when
// its DPI equals the one asked for, else a copy for that DPI, made once per
// pair of source object and DPI and kept for the life of the process under
// one process-wide lock. Any thread.
//
// T provides `std::shared_ptr<T> CopyForDPI(int dpi)` and may provide
// `int DPI() const`.
#pragma once

#include <concepts>
#include <functional>
#include <memory>

namespace orvane::kivo {

namespace internal {
// Looks up (source, dpi); on a miss calls `make` under the lock and keeps its
// result (also the source, so the key stays unique).
std::shared_ptr<void> DpiCacheGetOrMake(const std::shared_ptr<void>& source, int dpi,
                                        const std::function<std::shared_ptr<void>()>& make);
size_t DpiCacheSizeForTest();
}  // namespace internal

template <typename T>
concept HasDPI = requires(const T& t) {
  { t.DPI() } -> std::convertible_to<int>;
};

template <typename T>
std::shared_ptr<T> InstanceForDPI(const std::shared_ptr<T>& object, int dpi) {
  if (!object) return nullptr;
  if constexpr (HasDPI<T>) {
    if (object->DPI() == dpi) return object;
  }
  auto made = internal::DpiCacheGetOrMake(std::static_pointer_cast<void>(object), dpi,
                                          [&] { return std::static_pointer_cast<void>(object->CopyForDPI(dpi)); });
  return std::static_pointer_cast<T>(made);
}

}  // namespace orvane::kivo
