/*
 * Builds values from JSON events by keeping a stack of open containers and routing each value to
 * the Slot that Next picks: the member set by Key, the root set by Reset, or a new element of an
 * open array. Type callbacks fill the object and report an Outcome. Fail turns a mismatch into a
 * decoder-style message, and every later event then returns false. Values with no destination are
 * skipped by counting depth in skip_. Lengths of long lists are remembered by record and member so
 * a later list there can reserve room.
 */
#include "types/jsoncodec/builder.h"

#include "base/format.h"

namespace orvane::jsoncodec::internal {
namespace {

// "ipn.Prefs" -> "Prefs", as the daemon's decoder names struct types.
std::string_view ShortName(std::string_view name) {
  // rfind finds the last dot, so only the final component remains. A name without a dot is
  // returned whole.
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

}  // namespace

void Builder::Reset(Slot root) {
  // list_lengths_ and indexes_ are left alone, so remembered lengths and member indexes carry over
  // to the next value.
  stack_.clear();
  pending_ = Target{root, {}, {}};
  skip_ = 0;
  started_ = false;
  error_ = {};
}

Builder::Target Builder::Next() {
  // At the root the pending target is handed out once and then cleared, so any later top-level
  // event finds no type and is dropped.
  if (stack_.empty()) {
    Target t = pending_;
    pending_ = Target{};
    return t;
  }
  Frame& top = stack_.back();
  // Inside an array each call asks the list type for a new element, so each element event creates
  // one. The owner names stay those of the member that holds the array.
  if (top.is_array) {
    return Target{top.slot.type->element(top.slot.obj), top.owner_record, top.owner_field};
  }
  // Each pending member takes one value. Only the slot is cleared, so the record and field names
  // stay.
  Target t = pending_;
  pending_.slot = Slot{};
  return t;
}

bool Builder::IgnoringScalars() const {
  if (skip_ > 0) return true;
  // Array elements and the root always take a value, so only an object member left without a slot
  // has its string dropped.
  if (stack_.empty() || stack_.back().is_array) return false;
  return pending_.slot.type == nullptr;
}

bool Builder::Fail(Outcome outcome, std::string_view json_kind, const Target& t) {
  // Optional values are named by what they hold, as the daemon's decoder does.
  const Type* type = t.slot.type;
  while (type && type->decor == "*") type = &type->inner();
  // kFailed reports the callback's own error from value_error_. A mismatch with both names known,
  // record "ipn.Prefs" and field "X", yields "... into Go struct field Prefs.X of type ...".
  if (outcome == Outcome::kFailed) {
    error_ = value_error_;
  } else if (!t.record.empty() && !t.field.empty()) {
    error_ = base::Errorf("json: cannot unmarshal %s into Go struct field %s.%s of type %s", json_kind,
                          ShortName(t.record), t.field, TypeName(*type));
  } else {
    error_ = base::Errorf("json: cannot unmarshal %s into Go value of type %s", json_kind,
                          TypeName(*type));
  }
  // value_error_ is cleared so an old callback error cannot show up in a later failure.
  value_error_ = {};
  return false;
}

bool Builder::BeginObject() {
  if (error_) return false;
  started_ = true;
  // Inside a skipped subtree only depth is tracked, and each EndObject or EndArray lowers it
  // again.
  if (skip_ > 0) {
    ++skip_;
    return true;
  }
  Target t = Next();
  // A container with no destination, or one marked ignore_on_read, starts a skip at depth 1.
  if (!t.slot.type || t.slot.type->ignore_on_read) {
    skip_ = 1;
    return true;
  }
  if (!t.slot.type->object_begin) return Fail(Outcome::kMismatch, "object", t);
  Frame f{.owner_record = t.record, .owner_field = t.field};
  if (Outcome o = t.slot.type->object_begin(t.slot.obj, f.slot, value_error_); o != Outcome::kOk) {
    return Fail(o, "object", t);
  }
  // Only types with declared fields get a member index. Maps and other objects leave index null
  // and go through Type::member.
  if (!f.slot.type->fields.empty()) f.index = indexes_.For(*f.slot.type);
  stack_.push_back(f);
  return true;
}

bool Builder::Key(std::string_view key) {
  if (error_) return false;
  if (skip_ > 0) return true;
  Frame& top = stack_.back();
  const Type& type = *top.slot.type;
  if (!type.fields.empty()) {
    pending_.record = type.name;
    if (!top.index) {
      pending_.slot = FindMember(type, top.slot.obj, key, &pending_.field);
      return true;
    }
    // members counts the keys met so far in this object and goes to FindAt before it is
    // incremented. An unknown key leaves the slot empty, so its value is skipped.
    const Field* f = top.index->FindAt(key, top.members++);
    if (!f) {
      pending_.slot = Slot{};
      return true;
    }
    pending_.slot = f->get(top.slot.obj);
    pending_.field = f->name;
    return true;
  }
  // Map-like types create the entry for the key themselves. Errors name the member that holds the
  // map, since the map has no fields of its own.
  if (type.member) {
    Target t{{}, top.owner_record, top.owner_field};
    if (Outcome o = type.member(top.slot.obj, key, pending_.slot, value_error_); o != Outcome::kOk) {
      return Fail(o, "object", t);
    }
    pending_.record = top.owner_record;
    pending_.field = top.owner_field;
    return true;
  }
  // An object with neither fields nor a member callback drops each of its values.
  pending_ = Target{};
  return true;
}

bool Builder::EndObject() {
  if (error_) return false;
  if (skip_ > 0) {
    --skip_;
    return true;
  }
  // EndArray shares this path, and only an array frame records its final length.
  if (stack_.back().is_array) NoteListEnd(stack_.back());
  stack_.pop_back();
  return true;
}

size_t Builder::LastLength(const Type* list, std::string_view record, std::string_view field) const {
  for (const ListLength& l : list_lengths_) {
    if (l.list == list && l.record == record && l.field == field) return l.length;
  }
  return 0;
}

void Builder::NoteListEnd(const Frame& f) {
  const Type& list = *f.slot.type;
  // Only lists with a size callback and an owning member are remembered, since the record and
  // member together form the key.
  if (!list.list_size || f.owner_field.empty()) return;
  size_t n = list.list_size(f.slot.obj);
  for (ListLength& l : list_lengths_) {
    if (l.list == &list && l.record == f.owner_record && l.field == f.owner_field) {
      // A list that became short no longer sets the room of the next one.
      l.length = n;
      return;
    }
  }
  // A new entry is added only at kLongList or more elements, but an existing entry is always
  // updated. For example, 100 then 10 leaves 10, so the next list there reserves nothing.
  if (n >= kLongList) list_lengths_.push_back(ListLength{&list, f.owner_record, f.owner_field, n});
}

bool Builder::BeginArray() {
  if (error_) return false;
  started_ = true;
  if (skip_ > 0) {
    ++skip_;
    return true;
  }
  Target t = Next();
  if (!t.slot.type || t.slot.type->ignore_on_read) {
    skip_ = 1;
    return true;
  }
  if (!t.slot.type->array_begin) return Fail(Outcome::kMismatch, "array", t);
  Frame f{.is_array = true, .owner_record = t.record, .owner_field = t.field};
  if (Outcome o = t.slot.type->array_begin(t.slot.obj, f.slot, value_error_); o != Outcome::kOk) {
    return Fail(o, "array", t);
  }
  // Room is reserved only when the last list at this record and member ended with at least
  // kLongList elements.
  if (f.slot.type->list_reserve && !t.field.empty()) {
    if (size_t n = LastLength(f.slot.type, t.record, t.field); n >= kLongList) f.slot.type->list_reserve(f.slot.obj, n);
  }
  stack_.push_back(f);
  return true;
}

bool Builder::EndArray() { return EndObject(); }

bool Builder::String(std::string_view s) {
  if (error_) return false;
  started_ = true;
  if (skip_ > 0) return true;
  Target t = Next();
  if (!t.slot.type || t.slot.type->ignore_on_read) return true;
  if (!t.slot.type->on_string) return Fail(Outcome::kMismatch, "string", t);
  if (Outcome o = t.slot.type->on_string(t.slot.obj, s, value_error_); o != Outcome::kOk) {
    return Fail(o, "string", t);
  }
  return true;
}

bool Builder::Bool(bool b) {
  if (error_) return false;
  started_ = true;
  if (skip_ > 0) return true;
  Target t = Next();
  if (!t.slot.type || t.slot.type->ignore_on_read) return true;
  if (!t.slot.type->on_bool) return Fail(Outcome::kMismatch, "bool", t);
  if (Outcome o = t.slot.type->on_bool(t.slot.obj, b, value_error_); o != Outcome::kOk) {
    return Fail(o, "bool", t);
  }
  return true;
}

bool Builder::Number(const jsoncodec::Number& n) {
  if (error_) return false;
  started_ = true;
  if (skip_ > 0) return true;
  Target t = Next();
  if (!t.slot.type || t.slot.type->ignore_on_read) return true;
  Outcome o = t.slot.type->on_number ? t.slot.type->on_number(t.slot.obj, n, value_error_) : Outcome::kMismatch;
  // The number's source text goes into the message, for example "number 1.5".
  if (o != Outcome::kOk) return Fail(o, base::Sprintf("number %s", n.text), t);
  return true;
}

bool Builder::Null() {
  if (error_) return false;
  started_ = true;
  if (skip_ > 0) return true;
  Target t = Next();
  if (!t.slot.type || t.slot.type->ignore_on_read) return true;
  // Null never fails. A type without on_null keeps its current value.
  if (t.slot.type->on_null) t.slot.type->on_null(t.slot.obj);
  return true;
}

}  // namespace orvane::jsoncodec::internal
