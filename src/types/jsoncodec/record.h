// Helpers for describing a record's JSON members. A record's json header
// declares
//   template <> struct jsoncodec::TypeFor<R> { static const Type& Get(); };
// and its .cc defines Get() with a constexpr Field table, for instance
//   static constexpr Field kFields[] = {
//       Member<&R::ID>("ID"),
//       Member<&R::Name>("Name", kOmitEmpty),
//   };
//   static constexpr Type kType = RecordType<R>("pkg.R", kFields);
// Members are written in table order; reading ignores unknown names.
#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include "types/jsoncodec/type.h"

namespace orvane::jsoncodec {

inline constexpr bool kOmitEmpty = true;

namespace internal {
template <class>
struct MemberTraits;
template <class R, class M>
struct MemberTraits<M R::*> {
  using Record = R;
  using Value = M;
};

template <auto Ptr>
Slot MemberSlot(void* record) {
  using Tr = MemberTraits<decltype(Ptr)>;
  auto& value = static_cast<typename Tr::Record*>(record)->*Ptr;
  return Slot{&TypeOf<typename Tr::Value>(), &value};
}

template <class R>
Outcome RecordBegin(void* obj, Slot& frame, base::Error&) {
  frame = Slot{&TypeOf<R>(), obj};
  return Outcome::kOk;
}

template <class R>
void RecordEncode(const void* obj, Writer& w) {
  w.BeginObject();
  EncodeFields(TypeOf<R>().fields, obj, w);
  w.EndObject();
}

template <const Type& (*Get)()>
Slot ConstantSlot(void*) {
  return Slot{&Get(), nullptr};
}
}  // namespace internal

// A member stored in field `Ptr` of the record.
template <auto Ptr>
constexpr Field Member(std::string_view name, bool omit_empty = false) {
  return Field{name, &internal::MemberSlot<Ptr>, omit_empty};
}

// A record embedded in field `Ptr`: its members are this record's members.
template <auto Ptr>
constexpr Field Embedded() {
  return Field{{}, &internal::MemberSlot<Ptr>, false};
}

// A member with no storage: written by the type's encoder, ignored when read.
template <const Type& (*Get)()>
constexpr Field Constant(std::string_view name) {
  return Field{name, &internal::ConstantSlot<Get>, false};
}

template <class R>
constexpr Type RecordType(std::string_view name, std::span<const Field> fields) {
  return Type{
      .name = name,
      .object_begin = &internal::RecordBegin<R>,
      .fields = fields,
      .encode = &internal::RecordEncode<R>,
  };
}

}  // namespace orvane::jsoncodec
