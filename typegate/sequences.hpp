// Checkers of lists, sets and fixed-length sequences (tuples), with checkers for their entries.
#pragma once

#include <optional>
#include <vector>

#include "typegate/checker.hpp"
#include "typegate/value.hpp"

namespace typegate {

// This module's "no value given" marker, made once: the default value of its checkers.
const Value& sequences_marker();

// Options of validate_list and validate_set; an empty validator is absent.
struct CollectionOptions {
    CheckerPtr validator{};
    Value min_length{};
    Value max_length{};
    Value required = true;
};

// One checker per entry of the tuple; the tuple's length must then be the schema's.
using TupleSchema = std::vector<CheckerPtr>;

// Schema and length are mutually exclusive.
struct TupleOptions {
    std::optional<TupleSchema> schema{};
    Value length{};
    Value required = true;
};

// A list; the validator runs on each item from position 0, a failure names the position.
CheckerPtr validate_list(const Value& value = sequences_marker(),
                         const CollectionOptions& options = {});
CheckerPtr validate_list(const CollectionOptions& options);

// A set; the validator's failures pass unchanged, since entries have no position.
CheckerPtr validate_set(const Value& value = sequences_marker(),
                        const CollectionOptions& options = {});
CheckerPtr validate_set(const CollectionOptions& options);

// A tuple of the given length, or checked entry by entry against the schema.
CheckerPtr validate_tuple(const Value& value = sequences_marker(),
                          const TupleOptions& options = {});
CheckerPtr validate_tuple(const TupleOptions& options);

}  // namespace typegate
