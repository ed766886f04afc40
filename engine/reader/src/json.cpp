// JSON into the document tree: simdjson for speed, nlohmann-json's SAX interface for what simdjson
// refuses (integers above u64) and for error descriptions with line and column.
#include <simdjson.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "builder.hpp"
#include "engine/core/debug_text.hpp"
#include "engine/reader/document.hpp"

namespace engine::reader {
namespace {

constexpr std::size_t text_limit = std::numeric_limits<std::uint32_t>::max() / 2;

ReadError too_large() { return ReadError{"document too large to read", "", {}}; }

// ---- simdjson ----

bool add_element(simdjson::dom::element element, DocumentBuilder& builder) {
    using simdjson::dom::element_type;
    switch (element.type()) {
        case element_type::ARRAY: {
            // Kept in locals: range-for over value_unsafe() of a temporary result would dangle.
            const simdjson::dom::array items = element.get_array().value_unsafe();
            builder.begin(Kind::Array);
            for (simdjson::dom::element item : items)
                if (!add_element(item, builder)) return false;
            builder.end();
            return true;
        }
        case element_type::OBJECT: {
            const simdjson::dom::object members = element.get_object().value_unsafe();
            builder.begin(Kind::Object);
            for (simdjson::dom::key_value_pair member : members) {
                builder.key(member.key);
                if (!add_element(member.value, builder)) return false;
            }
            builder.end();
            return true;
        }
        case element_type::INT64:
            builder.integer(element.get_int64().value_unsafe());
            return true;
        case element_type::UINT64:
            builder.unsigned_integer(element.get_uint64().value_unsafe());
            return true;
        case element_type::DOUBLE:
            builder.number(element.get_double().value_unsafe());
            return true;
        case element_type::STRING:
            builder.string(element.get_string().value_unsafe());
            return true;
        case element_type::BOOL:
            builder.boolean(element.get_bool().value_unsafe());
            return true;
        case element_type::NULL_VALUE:
            builder.null();
            return true;
    }
    return false;
}

// Empty when simdjson cannot take the text; the caller then asks the SAX parser.
std::optional<Document> parse_fast(std::string_view text) {
    // One parser per thread keeps its buffers: a fresh one per document spends more time faulting in
    // new pages than parsing. The buffers hold scratch bytes only, never a document's values.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return std::nullopt;
    DocumentBuilder builder;
    // simdjson's tape has about one word per value; a rough guess saves most regrowth.
    builder.reserve(text.size() / 8 + 1, text.size() / 2 + 1);
    if (!add_element(root, builder) || builder.overflowed()) return std::nullopt;
    return builder.finish();
}

// ---- nlohmann SAX ----

// Line and column (1-based, in bytes) of a byte offset.
SourcePosition position_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    SourcePosition at{1, 1};
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++at.line;
            at.column = 1;
        } else {
            ++at.column;
        }
    }
    return at;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the rest is the description. It
// quotes the input bytes it stopped at, which need not be UTF-8, and the message must stay text.
std::string without_exception_tag(const char* what) {
    std::string_view message(what);
    if (message.starts_with('[')) {
        const std::size_t close = message.find("] ");
        if (close != std::string_view::npos) message.remove_prefix(close + 2);
    }
    return escape_invalid_utf8(message);
}

class SaxBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit SaxBuilder(std::string_view text) : text_(text) {}

    bool null() override { return builder_.null(), true; }
    bool boolean(bool value) override { return builder_.boolean(value), true; }
    bool number_integer(number_integer_t value) override { return builder_.integer(value), true; }
    bool number_unsigned(number_unsigned_t value) override { return builder_.unsigned_integer(value), true; }
    bool number_float(number_float_t value, const string_t&) override { return builder_.number(value), true; }
    bool string(string_t& value) override { return builder_.string(value), true; }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }
    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool key(string_t& value) override { return builder_.key(value), true; }
    bool end_object() override { return builder_.end(), true; }
    bool start_array(std::size_t) override { return open(Kind::Array); }
    bool end_array() override { return builder_.end(), true; }
    bool parse_error(std::size_t offset, const std::string&,
                     const nlohmann::detail::exception& error) override {
        error_ = ReadError{without_exception_tag(error.what()), "", position_of(text_, offset)};
        return false;
    }

    Result<Document, ReadError> result(bool accepted) {
        if (error_) return Err(std::move(*error_));
        if (!accepted) return Err(ReadError{"invalid JSON document", "", {}});
        if (builder_.overflowed()) return Err(too_large());
        return builder_.finish();
    }

  private:
    bool open(Kind kind) {
        if (builder_.depth() >= DocumentBuilder::max_depth) return fail("JSON nested too deeply");
        builder_.begin(kind);
        return true;
    }
    bool fail(std::string message) {
        error_ = ReadError{std::move(message), "", {}};
        return false;
    }

    std::string_view text_;
    DocumentBuilder builder_;
    std::optional<ReadError> error_;
};

Result<Document, ReadError> parse_sax(std::string_view text) {
    SaxBuilder handler(text);
    bool accepted = false;
    try {
        accepted = nlohmann::json::sax_parse(text.begin(), text.end(), &handler);
    } catch (const std::exception& error) {
        // The SAX parser reports syntax errors through parse_error; anything thrown is unexpected.
        return Err(ReadError{without_exception_tag(error.what()), "", {}});
    }
    return handler.result(accepted);
}

}  // namespace

Result<Document, ReadError> parse_json(std::string_view text, JsonParser parser) {
    // A default string_view has no data pointer; the parsers copy from it and must not see null.
    if (text.data() == nullptr) text = std::string_view("");
    if (text.size() > text_limit) return Err(too_large());
    // A byte-order mark is not JSON white space. nlohmann would skip it and simdjson refuses it; the
    // package reader takes simdjson's side, and so does every document here.
    if (text.starts_with("\xEF\xBB\xBF"))
        return Err(ReadError{"byte-order mark before the JSON value", "", SourcePosition{1, 1}});
    if (parser == JsonParser::Fast) {
        if (std::optional<Document> document = parse_fast(text)) return std::move(*document);
    }
    return parse_sax(text);
}

}  // namespace engine::reader
