/*
 * Implements the metric registry. A Registry owns every Metric it makes. Publishing gives a stored
 * metric an atomic cell, or records a computed metric's function, in two parallel lists kept in
 * registration order. Add and Set touch only that cell, with no lock. EncodeDelta walks the lists
 * under the mutex, compares each value with the last one written, and appends hex-varint records.
 * A bad or duplicate name ends the process.
 */
#include "util/clientmetric/clientmetric.h"

#include <cstdio>
#include <cstdlib>

#include "base/format.h"

namespace orvane::clientmetric {
namespace {

// Cells come in fixed blocks, so a cell's address never moves as blocks_ grows; both the Metric
// and scan_ hold raw pointers into them.
constexpr size_t kCellsPerBlock = 256;
constexpr auto kMinDeltaInterval = std::chrono::seconds(15);
// After this long since a metric's last 'N' record, its next change sends the name and the full
// value again instead of a difference.
constexpr auto kRenameInterval = std::chrono::hours(4);

// _Exit runs no destructors or exit handlers and does not flush streams, so stderr is flushed by
// hand first.
[[noreturn]] void Fatal(const std::string& msg) {
  std::fputs(msg.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

bool LegalNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

void CheckName(std::string_view name) {
  // Index -1 marks the empty name. Otherwise the index is the position of the first illegal
  // character, so "a-b" reports 1.
  if (name.empty()) Fatal(base::Sprintf("illegal metric name %q (index %v)", name, -1));
  for (size_t i = 0; i < name.size(); ++i) {
    if (!LegalNameChar(name[i])) {
      Fatal(base::Sprintf("illegal metric name %q (index %v)", name, static_cast<int>(i)));
    }
  }
}

void AppendRecordHead(std::string& out, char letter, int64_t wire_id) {
  out.push_back(letter);
  AppendHexVarint(out, wire_id);
}

}  // namespace

void AppendHexVarint(std::string& out, int64_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3. For example, n=-1 gives u=1, written "01". n=100 gives
  // u=200, whose bytes 0xc8 then 0x01 are written "c801".
  uint64_t u = (static_cast<uint64_t>(n) << 1) ^ static_cast<uint64_t>(n >> 63);
  do {
    uint8_t b = u & 0x7f;
    u >>= 7;
    if (u != 0) b |= 0x80;
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  } while (u != 0);
}

Metric::Metric(Registry* reg, std::string name, Type typ, std::function<int64_t()> f)
    : reg_(reg), f_(std::move(f)), name_(std::move(name)), typ_(typ) {}

void Metric::Publish() {
  std::lock_guard lock(reg_->mu_);
  reg_->PublishLocked(this);
}

void Metric::Add(int64_t n) {
  // Relaxed ordering: only the count matters here. An unpublished or computed metric has no cell,
  // so the call is dropped.
  if (v_ != nullptr) v_->fetch_add(n, std::memory_order_relaxed);
}

void Metric::Set(int64_t v) {
  if (v_ != nullptr) v_->store(v, std::memory_order_relaxed);
}

int64_t Metric::Value() const {
  if (f_) return f_();
  if (v_ == nullptr) return 0;
  return v_->load(std::memory_order_relaxed);
}

void Metric::DisableDeltas() {
  std::lock_guard lock(reg_->mu_);
  deltas_disabled_ = true;
}

Registry::Registry(base::Clock& clock) : clock_(clock) {}
Registry::~Registry() = default;

Registry& Registry::Global() {
  // Never destroyed: metrics may be bumped by threads still running at exit.
  static Registry* global = new Registry();
  return *global;
}

Metric* Registry::NewUnpublished(std::string_view name, Type typ) {
  CheckName(name);
  std::lock_guard lock(mu_);
  // make_unique cannot reach the private constructor. owned_ keeps the metric alive as long as the
  // registry, so the returned pointer stays valid as the vector grows.
  owned_.push_back(std::unique_ptr<Metric>(new Metric(this, std::string(name), typ, nullptr)));
  return owned_.back().get();
}

Metric* Registry::NewFunc(std::string_view name, Type typ, std::function<int64_t()> fn) {
  CheckName(name);
  std::lock_guard lock(mu_);
  owned_.push_back(std::unique_ptr<Metric>(new Metric(this, std::string(name), typ, std::move(fn))));
  Metric* m = owned_.back().get();
  PublishLocked(m);
  return m;
}

Metric* Registry::NewCounter(std::string_view name) {
  Metric* m = NewUnpublished(name, Type::kCounter);
  // Publish takes the lock again, which works only because NewUnpublished has already released it.
  m->Publish();
  return m;
}

Metric* Registry::NewGauge(std::string_view name) {
  Metric* m = NewUnpublished(name, Type::kGauge);
  m->Publish();
  return m;
}

void Registry::PublishLocked(Metric* m) {
  if (m->name_.empty()) Fatal("unnamed Metric");
  if (metrics_.contains(m->name_)) Fatal("duplicate metric " + m->name_);
  metrics_.emplace(m->name_, m);
  if (m->f_) {
    scan_.push_back(ScanEntry{.f = &m->f_});
  } else {
    // The block is full, or there is none yet. For example, the 257th stored metric opens a second
    // block and takes its cell 0.
    if (free_in_block_ == 0) {
      blocks_.push_back(std::make_unique<std::atomic<int64_t>[]>(kCellsPerBlock));
      free_in_block_ = kCellsPerBlock;
    }
    std::atomic<int64_t>* cell = &blocks_.back()[kCellsPerBlock - free_in_block_];
    --free_in_block_;
    m->v_ = cell;
    scan_.push_back(ScanEntry{.v = cell});
  }
  m->reg_idx_ = static_cast<int>(unsorted_.size());
  unsorted_.push_back(m);
}

std::string Registry::EncodeDelta() {
  std::lock_guard lock(mu_);
  base::Time now = clock_.Now();
  // A call within 15 seconds of the last text returns empty and leaves every last_logged
  // untouched, so those changes come out in the next text.
  if (!last_delta_.IsZero() && now.Sub(last_delta_) < kMinDeltaInterval) return {};
  last_delta_ = now;

  scratch_.clear();
  for (size_t i = 0; i < scan_.size(); ++i) {
    ScanEntry& e = scan_[i];
    int64_t cur = e.f != nullptr ? (*e.f)() : e.v->load(std::memory_order_relaxed);
    // Every last_logged starts at 0, so a metric that is still 0 is never written, and gets no id
    // or name.
    if (cur == e.last_logged) continue;
    int64_t old = e.last_logged;
    e.last_logged = cur;
    Metric* m = unsorted_[i];
    if (m->wire_id_ == 0) m->wire_id_ = ++num_wire_id_;
    // The name's byte length, then the name, then 'S' with the full value. For example, gauge "up"
    // at 1 as the first id gives "N10gauge_upS0202".
    if (m->last_named_.IsZero() || now.Sub(m->last_named_) > kRenameInterval) {
      std::string_view prefix = m->typ_ == Type::kGauge ? "gauge_" : "";
      scratch_.push_back('N');
      AppendHexVarint(scratch_, static_cast<int64_t>(prefix.size() + m->name_.size()));
      scratch_.append(prefix);
      scratch_.append(m->name_);
      m->last_named_ = now;
      AppendRecordHead(scratch_, 'S', m->wire_id_);
      AppendHexVarint(scratch_, cur);
    } else if (m->deltas_disabled_) {
      AppendRecordHead(scratch_, 'S', m->wire_id_);
      AppendHexVarint(scratch_, cur);
    } else {
      // The difference from the last value written: going from 5 to 8 sends zigzag 6, "06".
      AppendRecordHead(scratch_, 'I', m->wire_id_);
      // The change wraps as the counter itself does; the reader adds it
      // back modulo 2^64 (a plain subtraction could overflow).
      AppendHexVarint(scratch_, static_cast<int64_t>(static_cast<uint64_t>(cur) - static_cast<uint64_t>(old)));
    }
  }
  return scratch_;
}

Metric* NewUnpublished(std::string_view name, Type typ) {
  return Registry::Global().NewUnpublished(name, typ);
}
Metric* NewCounter(std::string_view name) { return Registry::Global().NewCounter(name); }
Metric* NewGauge(std::string_view name) { return Registry::Global().NewGauge(name); }
std::string EncodeLogVaneMetricsDelta() { return Registry::Global().EncodeDelta(); }

}  // namespace orvane::clientmetric
