// Process-wide registry of named counters and gauges, and the compact delta
// text the log uploader attaches to its records ("metrics" member).
//
// Bumping a published metric is one atomic addition on its cell and takes no
// lock. Registration and delta encoding take the registry's mutex. Metrics
// live as long as their registry (the process-wide one: until exit).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/time.h"

namespace orvane::clientmetric {

enum class Type : uint8_t {
  kGauge = 0,
  kCounter = 1,
};

class Registry;

class Metric {
 public:
  Metric(const Metric&) = delete;
  Metric& operator=(const Metric&) = delete;

  // Registers the metric with the registry that made it. Ends the process
  // with "unnamed Metric" or "duplicate metric <name>".
  void Publish();

  // Adds n to the value; no effect on an unpublished or computed metric.
  void Add(int64_t n);
  // Stores v; no effect on an unpublished or computed metric.
  void Set(int64_t v);
  // The current value: the function's result for a computed metric, the
  // cell for a published one, 0 for an unpublished stored metric.
  int64_t Value() const;
  const std::string& Name() const { return name_; }
  Type type() const { return typ_; }
  // From now on every change is sent as the full value ("S") instead of a
  // difference ("I").
  void DisableDeltas();

 private:
  friend class Registry;
  Metric(Registry* reg, std::string name, Type typ, std::function<int64_t()> f);

  Registry* reg_;
  std::atomic<int64_t>* v_ = nullptr;  // cell, once published (stored metrics)
  std::function<int64_t()> f_;         // computed metrics
  int reg_idx_ = -1;
  std::string name_;
  Type typ_;
  // Guarded by the registry's mutex.
  bool deltas_disabled_ = false;
  int64_t wire_id_ = 0;
  base::Time last_named_;
};

// A registry of metrics. The program uses the process-wide one (Global());
// tests make their own, with a fake clock.
class Registry {
 public:
  explicit Registry(base::Clock& clock = base::RealClock());
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  ~Registry();

  static Registry& Global();

  // A metric that counts nothing until published. A name that is empty or
  // holds a character outside A-Z a-z 0-9 _ ends the process with
  // "illegal metric name %q (index %v)".
  Metric* NewUnpublished(std::string_view name, Type typ);
  // A computed metric: its value is fn() whenever it is read. Published.
  Metric* NewFunc(std::string_view name, Type typ, std::function<int64_t()> fn);
  Metric* NewCounter(std::string_view name);
  Metric* NewGauge(std::string_view name);

  // The metrics that changed since the previous text, in registration order
  // (see EncodeLogVaneMetricsDelta); empty text when nothing changed or when
  // the previous text is less than 15 seconds old.
  std::string EncodeDelta();

 private:
  friend class Metric;
  struct ScanEntry {
    std::atomic<int64_t>* v = nullptr;
    const std::function<int64_t()>* f = nullptr;
    int64_t last_logged = 0;
  };
  void PublishLocked(Metric* m);

  base::Clock& clock_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Metric>> owned_;  // every metric made here
  std::map<std::string, Metric*, std::less<>> metrics_;
  std::vector<Metric*> unsorted_;  // registration order
  std::vector<ScanEntry> scan_;    // parallel to unsorted_
  std::vector<std::unique_ptr<std::atomic<int64_t>[]>> blocks_;
  size_t free_in_block_ = 0;  // unused cells left in blocks_.back()
  int64_t num_wire_id_ = 0;
  base::Time last_delta_;
  std::string scratch_;  // reused text buffer
};

// The process-wide registry's operations.
Metric* NewUnpublished(std::string_view name, Type typ);
Metric* NewCounter(std::string_view name);
Metric* NewGauge(std::string_view name);
std::string EncodeLogVaneMetricsDelta();

// Appends n in the hex-varint form: zigzag, 7-bit groups lowest first with
// the top bit as continuation, each byte as two lower-case hex digits.
void AppendHexVarint(std::string& out, int64_t n);

}  // namespace orvane::clientmetric
