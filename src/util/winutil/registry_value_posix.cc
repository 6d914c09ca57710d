/*
 * On Linux the raw read is answered by the in-memory registry, with the same stages and codes.
 */
#include "util/winutil/registry_value.h"

#include "util/winutil/memory_registry.h"

namespace orvane::winutil {

std::expected<RegValue, RegFailure> QueryRegValue(RegRoot root, std::string_view key_path,
                                                  std::string_view name) {
  return memreg::Query(root, key_path, name);
}

}  // namespace orvane::winutil
