// An order- and duplicate-keeping document tree shared by the JSON and TOML readers. Every value of the
// text sits in one flat array in document order, so a large document is built without per-value
// allocations and released without recursion, and a record reader can still see a key given twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.hpp"
#include "engine/reader/error.hpp"

namespace engine::reader {

// Integer holds every integer that fits an i64; Unsigned only those above it (JSON up to u64).
// Float holds JSON numbers with a fraction or exponent, JSON integers beyond u64 and TOML floats
// (including inf and nan). DateTime is TOML's date, time and date-time, kept as its text.
enum class Kind : std::uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object, DateTime };

class Document;

// A view of one value of a Document; cheap to copy, valid while the Document lives.
class Node {
  public:
    Kind kind() const;
    // Accessors for the value of the matching kind; reading another kind is a programmer error.
    bool as_bool() const;
    std::int64_t as_integer() const;
    std::uint64_t as_unsigned() const;
    double as_float() const;
    std::string_view as_string() const;  // String and DateTime
    // Items of an array or members of an object.
    std::uint32_t size() const;
    // The key under which this value stands in its object; empty for array items and the root.
    std::string_view key() const;
    SourcePosition position() const;

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Node;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Node operator*() const { return Node(doc_, index_); }
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const Iterator&, const Iterator&) = default;

      private:
        friend class Node;
        Iterator(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
        const Document* doc_ = nullptr;
        std::uint32_t index_ = 0;
    };
    struct Children {
        Iterator first, last;
        Iterator begin() const { return first; }
        Iterator end() const { return last; }
    };
    // Array items or object members (each with its key()) in document order; empty for scalars.
    Children children() const;

  private:
    friend class Document;
    Node(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
    const Document* doc_;
    std::uint32_t index_;
};

class Document {
  public:
    // One stored value. Containers are followed by their whole subtree; `end` is one past it.
    struct Entry {
        union Scalar {
            bool boolean;
            std::int64_t integer;
            std::uint64_t unsigned_integer;
            double number;
            std::uint32_t string_offset;
        } value{};
        std::uint32_t key_offset = 0;
        std::uint32_t key_length = 0;
        std::uint32_t end = 0;
        std::uint32_t count = 0;  // children of a container, bytes of a string
        SourcePosition position;
        Kind kind = Kind::Null;
    };

    Document() = default;
    // The root value; a Document made by a parser always has one.
    Node root() const { return Node(this, 0); }
    std::size_t value_count() const { return entries_.size(); }

  private:
    friend class Node;
    friend class DocumentBuilder;
    std::vector<Entry> entries_;
    std::string strings_;  // every key and string value, back to back
};

// Which JSON parser builds the tree. Fast parses with simdjson and falls back to the SAX parser for
// what simdjson refuses (integers above u64) and for errors, whose description then carries the line
// and column; Sax uses only nlohmann-json's SAX interface. Both build the same tree.
enum class JsonParser : std::uint8_t { Fast, Sax };

// Parses one JSON document; only white space may follow it. Nesting deeper than 1024 levels fails.
Result<Document, ReadError> parse_json(std::string_view text, JsonParser parser = JsonParser::Fast);

// Parses one TOML document into a tree whose root is an Object; values carry their line and column.
Result<Document, ReadError> parse_toml(std::string_view text);

}  // namespace engine::reader
