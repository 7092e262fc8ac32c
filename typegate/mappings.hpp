// Checkers of maps: one kind of key and one kind of value, or a fixed set of keys.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "typegate/checker.hpp"
#include "typegate/value.hpp"

namespace typegate {

// This module's "no value given" marker, made once: the default value of its checkers.
const Value& mappings_marker();

// Empty validators are absent.
struct MappingOptions {
    CheckerPtr key_validator{};
    CheckerPtr value_validator{};
    Value required = true;
};

// The expected keys, in the order they are checked, each with the checker of its value.
// A key given twice keeps its first place and its last checker, as a map would.
using StructureSchema = std::vector<std::pair<Value, CheckerPtr>>;

struct StructureOptions {
    std::optional<StructureSchema> schema{};
    Value allow_extra = false;
    Value required = true;
};

// A map; each key, then its value, goes through its checker in the map's order.
CheckerPtr validate_mapping(const Value& value = mappings_marker(),
                            const MappingOptions& options = {});
CheckerPtr validate_mapping(const MappingOptions& options);

// A map holding every key of the schema with a value its checker accepts, and no other
// keys unless allow_extra. The checker keeps its own copy of the schema.
CheckerPtr validate_structure(const Value& value = mappings_marker(),
                              const StructureOptions& options = {});
CheckerPtr validate_structure(const StructureOptions& options);

}  // namespace typegate
