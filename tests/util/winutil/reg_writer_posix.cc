/*
 * Each writer forwards its key, name and value unchanged to the in-memory registry under the
 * local-machine root; nothing is checked or logged here, unlike the Windows writers.
 */
#include "util/winutil/reg_writer.h"

#include "util/winutil/memory_registry.h"

namespace orvane::winutil::testing {

// Every write and deletion goes to this one root.
constexpr RegRoot kRoot = RegRoot::kLocalMachine;

void WriteString(std::string_view key, std::string_view name, std::string_view value) {
  memreg::SetString(kRoot, key, name, value);
}
void WriteExpandString(std::string_view key, std::string_view name, std::string_view value) {
  memreg::SetExpandString(kRoot, key, name, value);
}
void WriteDword(std::string_view key, std::string_view name, uint32_t value) {
  memreg::SetDword(kRoot, key, name, value);
}
void WriteQword(std::string_view key, std::string_view name, uint64_t value) {
  memreg::SetQword(kRoot, key, name, value);
}
void DeleteTree(std::string_view key) { memreg::DeleteTree(kRoot, key); }

}  // namespace orvane::winutil::testing
