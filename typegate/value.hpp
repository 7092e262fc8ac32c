// The dynamic value: everything the checkers test and everything XML-RPC carries.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace typegate {

class Value;

struct Null {
    bool operator==(const Null&) const = default;
};

// Raw bytes, kept apart from text so that a byte string never passes as text.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

struct Date {
    int year = 1970;
    int month = 1;
    int day = 1;
    bool operator==(const Date&) const = default;
};

struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    // Offset from UTC in minutes; absent for a naive date-time.
    std::optional<int> utc_offset_minutes;
    bool operator==(const DateTime&) const = default;
};

using List = std::vector<Value>;

// Unordered collection of unique entries; iteration order is insertion order.
struct Set {
    std::vector<Value> items;
    bool operator==(const Set& other) const;
};

struct MapEntry;
// Keys to values in insertion order (XML-RPC structs keep their member order).
struct Map {
    std::vector<MapEntry> entries;

    // Defined below MapEntry: std::vector's members are constexpr since C++20, and clang
    // instantiates them where they are first used, when the entries must be complete.
    Map();
    Map(const Map&);
    Map(Map&&) noexcept;
    Map& operator=(const Map&);
    Map& operator=(Map&&) noexcept;
    ~Map();

    const Value* find(const Value& key) const;
    const Value* find(const std::string& key) const;
    // Adds the entry, or replaces the value of an existing key in place.
    Map& set(Value key, Value value);
    bool contains(const Value& key) const { return find(key) != nullptr; }
    std::size_t size() const;
    bool operator==(const Map& other) const;
};

// Fixed-length sequence: its length is part of its type.
struct Tuple {
    std::vector<Value> items;
    bool operator==(const Tuple& other) const;
};

// "No value given": distinct from null, compared by identity, copies stay the same object.
struct Marker {
    std::shared_ptr<const int> identity;
    bool operator==(const Marker& other) const { return identity == other.identity; }
};

Marker make_optional_argument_default();

enum class Kind {
    null,
    boolean,
    integer,
    floating,
    text,
    bytes,
    date,
    datetime,
    list,
    set,
    map,
    tuple,
    marker
};

class Value {
public:
    using Storage = std::variant<Null, bool, std::int64_t, double, std::string, Bytes, Date,
                                 DateTime, List, Set, Map, Tuple, Marker>;

    Value() = default;
    Value(Null) {}
    Value(std::nullptr_t) {}
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(std::int64_t{i}) {}
    Value(long i) : storage_(std::int64_t{i}) {}
    Value(long long i) : storage_(std::int64_t{i}) {}
    Value(unsigned i) : storage_(std::int64_t{i}) {}
    Value(double d) : storage_(d) {}
    Value(const char* s) : storage_(std::string(s)) {}
    Value(std::string s) : storage_(std::move(s)) {}
    Value(Bytes b) : storage_(std::move(b)) {}
    Value(Date d) : storage_(d) {}
    Value(DateTime d) : storage_(std::move(d)) {}
    Value(List l) : storage_(std::move(l)) {}
    Value(Set s) : storage_(std::move(s)) {}
    Value(Map m) : storage_(std::move(m)) {}
    Value(Tuple t) : storage_(std::move(t)) {}
    Value(Marker m) : storage_(std::move(m)) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool is_null() const { return kind() == Kind::null; }
    bool is_marker() const { return kind() == Kind::marker; }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(storage_);
    }
    template <class T>
    const T& as() const {
        return std::get<T>(storage_);
    }
    template <class T>
    T& as() {
        return std::get<T>(storage_);
    }
    template <class T>
    const T* if_is() const {
        return std::get_if<T>(&storage_);
    }

    const Storage& storage() const { return storage_; }

    // Map member by text key, or nullptr when this is not a map or lacks the key.
    const Value* member(const std::string& key) const;

    bool operator==(const Value& other) const { return storage_ == other.storage_; }

private:
    Storage storage_;
};

struct MapEntry {
    Value key;
    Value value;
    bool operator==(const MapEntry&) const = default;
};

inline Map::Map() = default;
inline Map::Map(const Map&) = default;
inline Map::Map(Map&&) noexcept = default;
inline Map& Map::operator=(const Map&) = default;
inline Map& Map::operator=(Map&&) noexcept = default;
inline Map::~Map() = default;
inline std::size_t Map::size() const {
    return entries.size();
}

// Type name as the checkers' messages show it: int, float, bool, str, bytes, NoneType, ...
std::string type_name(const Value& v);

// Literal form: 'text', 1, 1.5, True, None, [1, 2], {'a': 1}, (1,), b'..', <optional>.
std::string repr(const Value& v);

// Code points of UTF-8 text (invalid bytes count one each).
std::size_t count_code_points(const std::string& utf8);

}  // namespace typegate
