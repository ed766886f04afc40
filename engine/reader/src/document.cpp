// The flat document tree: node access and the builder the parsers fill it with.
#include <cassert>
#include <limits>

#include "builder.hpp"
#include "engine/reader/document.hpp"

namespace engine::reader {

namespace {
constexpr std::size_t offset_limit = std::numeric_limits<std::uint32_t>::max();
}

Kind Node::kind() const { return doc_->entries_[index_].kind; }

bool Node::as_bool() const {
    assert(kind() == Kind::Bool && "Node::as_bool on another kind");
    return doc_->entries_[index_].value.boolean;
}

std::int64_t Node::as_integer() const {
    assert(kind() == Kind::Integer && "Node::as_integer on another kind");
    return doc_->entries_[index_].value.integer;
}

std::uint64_t Node::as_unsigned() const {
    assert(kind() == Kind::Unsigned && "Node::as_unsigned on another kind");
    return doc_->entries_[index_].value.unsigned_integer;
}

double Node::as_float() const {
    assert(kind() == Kind::Float && "Node::as_float on another kind");
    return doc_->entries_[index_].value.number;
}

std::string_view Node::as_string() const {
    assert((kind() == Kind::String || kind() == Kind::DateTime) && "Node::as_string on another kind");
    const Document::Entry& entry = doc_->entries_[index_];
    return std::string_view(doc_->strings_).substr(entry.value.string_offset, entry.count);
}

std::uint32_t Node::size() const {
    const Document::Entry& entry = doc_->entries_[index_];
    return entry.kind == Kind::Array || entry.kind == Kind::Object ? entry.count : 0;
}

std::string_view Node::key() const {
    const Document::Entry& entry = doc_->entries_[index_];
    return std::string_view(doc_->strings_).substr(entry.key_offset, entry.key_length);
}

SourcePosition Node::position() const { return doc_->entries_[index_].position; }

Node::Iterator& Node::Iterator::operator++() {
    index_ = doc_->entries_[index_].end;
    return *this;
}

Node::Children Node::children() const {
    const Document::Entry& entry = doc_->entries_[index_];
    if (entry.kind != Kind::Array && entry.kind != Kind::Object) return {};
    return {Iterator(doc_, index_ + 1), Iterator(doc_, entry.end)};
}

void DocumentBuilder::reserve(std::size_t values, std::size_t string_bytes) {
    document_.entries_.reserve(values);
    document_.strings_.reserve(string_bytes);
}

std::uint32_t DocumentBuilder::store(std::string_view bytes) {
    const std::size_t offset = document_.strings_.size();
    if (bytes.size() > offset_limit - offset) {
        overflowed_ = true;
        return 0;
    }
    document_.strings_.append(bytes);
    return static_cast<std::uint32_t>(offset);
}

void DocumentBuilder::key(std::string_view key) {
    pending_key_offset_ = store(key);
    pending_key_length_ = static_cast<std::uint32_t>(key.size());
}

Document::Entry& DocumentBuilder::push(Kind kind, SourcePosition at) {
    if (document_.entries_.size() >= offset_limit) overflowed_ = true;
    if (!open_.empty()) ++document_.entries_[open_.back()].count;
    Document::Entry& entry = document_.entries_.emplace_back();
    entry.kind = kind;
    entry.position = at;
    entry.key_offset = pending_key_offset_;
    entry.key_length = pending_key_length_;
    entry.end = static_cast<std::uint32_t>(document_.entries_.size());
    pending_key_offset_ = 0;
    pending_key_length_ = 0;
    return entry;
}

void DocumentBuilder::null(SourcePosition at) { push(Kind::Null, at); }
void DocumentBuilder::boolean(bool value, SourcePosition at) { push(Kind::Bool, at).value.boolean = value; }
void DocumentBuilder::integer(std::int64_t value, SourcePosition at) {
    push(Kind::Integer, at).value.integer = value;
}
void DocumentBuilder::unsigned_integer(std::uint64_t value, SourcePosition at) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        integer(static_cast<std::int64_t>(value), at);
    } else {
        push(Kind::Unsigned, at).value.unsigned_integer = value;
    }
}
void DocumentBuilder::number(double value, SourcePosition at) { push(Kind::Float, at).value.number = value; }

void DocumentBuilder::string(std::string_view value, SourcePosition at, Kind kind) {
    const std::uint32_t offset = store(value);
    Document::Entry& entry = push(kind, at);
    entry.value.string_offset = offset;
    entry.count = static_cast<std::uint32_t>(value.size());
}

void DocumentBuilder::begin(Kind container, SourcePosition at) {
    push(container, at);
    open_.push_back(static_cast<std::uint32_t>(document_.entries_.size() - 1));
}

void DocumentBuilder::end() {
    assert(!open_.empty() && "DocumentBuilder::end without begin");
    document_.entries_[open_.back()].end = static_cast<std::uint32_t>(document_.entries_.size());
    open_.pop_back();
}

Document DocumentBuilder::finish() {
    assert(open_.empty() && "DocumentBuilder::finish with an open container");
    return std::move(document_);
}

}  // namespace engine::reader
