/*
 * Gives PrefsView its shared-record behaviour and its JSON hooks. get() falls back to one static
 * zero Prefs, so every accessor on an empty view reads defaults without a null check.
 * UnmarshalJSON decodes into a fresh record and installs it only on success. The jsoncodec entry
 * instead installs an empty record first and hands it to the generic decoder, and it encodes an
 * empty view as null.
 */
#include "ipn/prefs_view.h"

#include "types/jsoncodec/decode.h"

namespace orvane::ipn {

const Prefs& PrefsView::get() const {
  static const Prefs kZero;
  return p_ ? *p_ : kZero;
}

std::optional<Prefs> PrefsView::AsStruct() const {
  if (!p_) return std::nullopt;
  return *p_;
}

bool PrefsView::Equals(const PrefsView& other) const { return PrefsEqual(p_.get(), other.p_.get()); }

base::Error PrefsView::UnmarshalJSON(std::string_view json) {
  if (p_) return base::Error("already initialized");
  if (json.empty()) return {};
  auto fresh = std::make_shared<Prefs>();
  if (base::Error err = jsoncodec::Unmarshal(json, *fresh)) return err;
  p_ = std::move(fresh);
  return {};
}

}  // namespace orvane::ipn

namespace orvane::jsoncodec {
namespace {

Outcome ViewBegin(void* obj, Slot& frame, base::Error& err) {
  auto& view = *static_cast<ipn::PrefsView*>(obj);
  if (view.Valid()) {
    err = base::Error("already initialized");
    return Outcome::kFailed;
  }
  // The record is filled here, before anyone else can see it.
  auto fresh = std::make_shared<ipn::Prefs>();
  ipn::Prefs* raw = fresh.get();
  view = ipn::PrefsView(std::move(fresh));
  // The decoder continues into the Prefs type with raw as its target, so the record that the view
  // now shares is filled in place.
  frame = Slot{&TypeOf<ipn::Prefs>(), raw};
  return Outcome::kOk;
}

void EncodeView(const void* obj, Writer& w) {
  const auto& view = *static_cast<const ipn::PrefsView*>(obj);
  if (!view.Valid()) {
    w.Null();
    return;
  }
  TypeOf<ipn::Prefs>().encode(view.ptr().get(), w);
}

}  // namespace

const Type& TypeFor<ipn::PrefsView>::Get() {
  static constexpr Type kType{
      .name = ipn::PrefsView::kGoTypeName, .object_begin = &ViewBegin, .encode = &EncodeView};
  return kType;
}

}  // namespace orvane::jsoncodec
