/*
 * Builds list, set and tuple checkers. Lists and sets share CollectionChecker, told apart by a
 * constant CollectionKind record. That record supplies the message words, whether failures get a
 * position, and the function that extracts the items. A check handles null, then the container
 * type, then the length bounds, then the entry checker. The tuple checker takes its length from
 * either an explicit length or its schema, and runs schema entry i on item i. List and tuple entry
 * failures are rethrown with their position added.
 */
#include "sequences.hpp"

#include "call_form.hpp"
#include "common_checks.hpp"
#include "failure.hpp"
#include "number_format.hpp"
#include "numbers.hpp"

namespace typegate {

using detail::as_integer;
using detail::checked_flag;
using detail::checked_length_bounds;
using detail::LengthBounds;
using detail::null_ends_check;
using detail::quoted_type_name;

const Value& sequences_marker() {
    static const Value marker = make_optional_argument_default();
    return marker;
}

namespace {

// What tells a list checker from a set checker: names in messages, and whether an entry's
// failure is given its position.
struct CollectionKind {
    const char* function;
    const char* type_message;  // followed by the quoted type name
    const char* entries;       // "elements" or "entries"
    const char* container;     // "list" or "set"
    bool with_position;
    // Returns the items, or null when the value is not of this kind; the checker turns that null
    // into a TypeFailure.
    const std::vector<Value>* (*items_of)(const Value&);
};

const std::vector<Value>* list_items(const Value& value) {
    return value.if_is<List>();
}

const std::vector<Value>* set_items(const Value& value) {
    const auto* set = value.if_is<Set>();
    return set ? &set->items : nullptr;
}

// Both records have static storage duration, so the references that checkers hold to them stay
// valid for the whole program.
const CollectionKind LIST{
    "validate_list", "expected 'list', value is of type ", "elements", "list", true, list_items};
const CollectionKind SET{
    "validate_set", "expected 'set', but value is of type ", "entries", "set", false, set_items};

class CollectionChecker : public Checker {
public:
    // Both length bounds are checked together at construction, so bad or misordered bounds fail
    // before any value is checked.
    CollectionChecker(const CollectionKind& kind, const CollectionOptions& options)
        : kind_(kind),
          options_(options),
          bounds_(checked_length_bounds(options.min_length, options.max_length)),
          required_(checked_flag(options.required)) {}

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        const std::vector<Value>* items = kind_.items_of(value);
        if (!items) throw TypeFailure(kind_.type_message + quoted_type_name(value));
        const auto length = static_cast<std::int64_t>(items->size());
        // With min_length 2 and the list [1], this throws "expected at least 2 elements, but list
        // contains only 1".
        if (bounds_.min && length < *bounds_.min)
            throw ValueFailure("expected at least " + format_number(*bounds_.min) + " " +
                               kind_.entries + ", but " + kind_.container + " contains only " +
                               format_number(length));
        if (bounds_.max && length > *bounds_.max)
            throw ValueFailure("expected at most " + format_number(*bounds_.max) + " " +
                               kind_.entries + ", but " + kind_.container + " contains " +
                               format_number(length));
        // Without a validator, only the type and length are checked.
        if (!options_.validator) return;
        for (std::size_t i = 0; i < items->size(); ++i) {
            // Set entries have no position, so their failures propagate exactly as the validator
            // threw them.
            if (!kind_.with_position) {
                (*options_.validator)((*items)[i]);
                continue;
            }
            // A failure at item 3 is rethrown with the context "invalid item at position 3"; the
            // loop stops at the first failing item.
            try {
                (*options_.validator)((*items)[i]);
            } catch (const Failure& failure) {
                rethrow_in_context(failure, "invalid item at position " + std::to_string(i));
            }
        }
    }

    std::string repr() const override {
        CallForm form(kind_.function);
        // The validator is printed through its own repr, so nested checkers print as nested calls.
        if (options_.validator) form.option("validator", options_.validator->repr());
        return form.option_if_present("min_length", options_.min_length)
            .option_if_present("max_length", options_.max_length)
            .option_if(!required_, "required", options_.required)
            .str();
    }

private:
    const CollectionKind& kind_;
    CollectionOptions options_;
    LengthBounds bounds_;
    bool required_;
};

struct ListChecker final : CollectionChecker {
    explicit ListChecker(const CollectionOptions& options) : CollectionChecker(LIST, options) {}
};

struct SetChecker final : CollectionChecker {
    explicit SetChecker(const CollectionOptions& options) : CollectionChecker(SET, options) {}
};

class TupleChecker final : public Checker {
public:
    // Exclusivity is checked before the length's type, so passing both options fails with this
    // message even when the length is malformed.
    explicit TupleChecker(const TupleOptions& options) : options_(options) {
        if (options.schema && !options.length.is_null())
            throw TypeFailure("length and schema arguments are mutually exclusive");
        _validate_int(options.length, std::nullopt, std::nullopt, false);
        if (!options.length.is_null()) length_ = as_integer(options.length);
        if (options.schema) {
            // A schema of three checkers fixes the length at 3. The whole schema is then scanned
            // so that a null entry fails at construction instead of during a check.
            length_ = static_cast<std::int64_t>(options.schema->size());
            for (std::size_t i = 0; i < options.schema->size(); ++i)
                if (!(*options.schema)[i])
                    throw TypeFailure("schema entry at index " + std::to_string(i) +
                                      " is not a checker");
        }
        required_ = checked_flag(options.required);
    }

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        const auto* tuple = value.if_is<Tuple>();
        if (!tuple)
            throw TypeFailure("expected 'tuple' but value is of type " + quoted_type_name(value));
        const auto length = static_cast<std::int64_t>(tuple->items.size());
        // A tuple's length is part of its type, so a wrong length is a type failure.
        if (length_ && length != *length_)
            throw TypeFailure("expected tuple of length " + format_number(*length_) +
                              " but value is of length " + format_number(length));
        if (!options_.schema) return;
        // Indexing the schema with i relies on the length check above, which has made the tuple
        // exactly as long as the schema.
        for (std::size_t i = 0; i < tuple->items.size(); ++i) {
            try {
                (*(*options_.schema)[i])(tuple->items[i]);
            } catch (const Failure& failure) {
                rethrow_in_context(failure, "invalid value at index " + std::to_string(i));
            }
        }
    }

    std::string repr() const override {
        CallForm form("validate_tuple");
        if (options_.schema) form.option("schema", schema_literal(*options_.schema));
        return form.option_if_present("length", options_.length)
            .option_if(!required_, "required", options_.required)
            .str();
    }

private:
    // As a tuple of the checkers' printable forms: (validate_int(),) for one entry.
    static std::string schema_literal(const TupleSchema& schema) {
        std::string out = "(";
        for (std::size_t i = 0; i < schema.size(); ++i) out += (i ? ", " : "") + schema[i]->repr();
        // A single entry gets a trailing comma, as a one-element tuple literal needs; an empty
        // schema prints "()".
        return out + (schema.size() == 1 ? ",)" : ")");
    }

    TupleOptions options_;
    // Set from either the length option or the schema size; when it is empty, tuples of any length
    // pass.
    std::optional<std::int64_t> length_;
    bool required_ = true;
};

}  // namespace

CheckerPtr validate_list(const Value& value, const CollectionOptions& options) {
    return check_or_make<ListChecker>(value, sequences_marker(), options);
}
CheckerPtr validate_list(const CollectionOptions& options) {
    return validate_list(sequences_marker(), options);
}

CheckerPtr validate_set(const Value& value, const CollectionOptions& options) {
    return check_or_make<SetChecker>(value, sequences_marker(), options);
}
CheckerPtr validate_set(const CollectionOptions& options) {
    return validate_set(sequences_marker(), options);
}

CheckerPtr validate_tuple(const Value& value, const TupleOptions& options) {
    return check_or_make<TupleChecker>(value, sequences_marker(), options);
}
CheckerPtr validate_tuple(const TupleOptions& options) {
    return validate_tuple(sequences_marker(), options);
}

}  // namespace typegate
