/*
 * The two map checkers. validate_mapping runs optional checkers over every key and every value.
 * validate_structure checks a map against an ordered list of keys, each with its own checker, and
 * can refuse keys the list does not name. An entry's failure is re-raised through
 * check_in_context, so the message names the key and the entry's failure stays as the cause.
 */
#include "mappings.hpp"

#include <algorithm>

#include "call_form.hpp"
#include "common_checks.hpp"
#include "failure.hpp"

namespace typegate {

using detail::checked_flag;
using detail::null_ends_check;
using detail::quoted_type_name;

const Value& mappings_marker() {
    static const Value marker = make_optional_argument_default();
    return marker;
}

namespace {

// On a Failure, rethrows the same kind with the message "<context><repr of key>: <original
// message>". Other exceptions pass through untouched.
void check_in_context(const CheckerPtr& checker, const Value& value, const char* context,
                      const Value& key) {
    try {
        (*checker)(value);
    } catch (const Failure& failure) {
        rethrow_in_context(failure, context + repr(key));
    }
}

class MappingChecker final : public Checker {
public:
    // options_ keeps the entry checkers as given, while required_ is checked here, so a
    // non-boolean flag fails before any map is seen.
    explicit MappingChecker(const MappingOptions& options)
        : options_(options), required_(checked_flag(options.required)) {}

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        const auto* map = value.if_is<Map>();
        if (!map)
            throw TypeFailure("expected 'dict', but value is of type " + quoted_type_name(value));
        // Follows the map's own order, checking each key before its value; the first failure ends
        // the check.
        for (const auto& [key, entry] : map->entries) {
            if (options_.key_validator)
                check_in_context(options_.key_validator, key, "invalid key ", key);
            if (options_.value_validator)
                check_in_context(options_.value_validator, entry, "invalid value for key ", key);
        }
    }

    std::string repr() const override {
        CallForm form("validate_mapping");
        if (options_.key_validator) form.option("key_validator", options_.key_validator->repr());
        if (options_.value_validator)
            form.option("value_validator", options_.value_validator->repr());
        return form.option_if(!required_, "required", options_.required).str();
    }

private:
    MappingOptions options_;
    bool required_;
};

// The schema as a map would hold it: unique keys, each checker present.
StructureSchema checked_schema(const StructureSchema& given) {
    StructureSchema schema;
    for (const auto& [key, checker] : given) {
        if (!checker) throw TypeFailure("schema entry for key " + repr(key) + " is not a checker");
        auto same = std::find_if(schema.begin(), schema.end(),
                                 [&key = key](const auto& e) { return e.first == key; });
        if (same == schema.end())
            schema.emplace_back(key, checker);
        else
            same->second = checker;
    }
    return schema;
}

class StructureChecker final : public Checker {
public:
    // The original option values are kept only for repr, while the checked booleans drive the
    // check. The schema is checked first, so its failures come before the flag failures.
    explicit StructureChecker(const StructureOptions& options)
        : allow_extra_given_(options.allow_extra), required_given_(options.required) {
        if (options.schema) schema_ = checked_schema(*options.schema);
        allow_extra_ = checked_flag(options.allow_extra);
        required_ = checked_flag(options.required);
    }

    void operator()(const Value& value) const override {
        if (null_ends_check(value, required_)) return;
        const auto* map = value.if_is<Map>();
        if (!map)
            throw TypeFailure("expected 'dict' but value is of type " + quoted_type_name(value));
        // With no schema, any map passes, whatever its keys and whatever allow_extra says.
        if (!schema_) return;
        // In schema order, so a missing key is reported before later keys' values are looked at.
        for (const auto& [key, checker] : *schema_) {
            const Value* entry = map->find(key);
            // Only an absent key is a KeyFailure; a present entry goes to its own checker, with
            // the key as context.
            if (!entry) throw KeyFailure("dictionary missing expected key: " + typegate::repr(key));
            check_in_context(checker, *entry, "invalid value for key ", key);
        }
        if (allow_extra_) return;
        std::string unexpected;
        // All extra keys, in map order, go into one message: keys x and y give "...unexpected
        // keys: repr(x), repr(y)".
        for (const auto& entry : map->entries) {
            if (is_schema_key(entry.key)) continue;
            if (!unexpected.empty()) unexpected += ", ";
            unexpected += typegate::repr(entry.key);
        }
        if (!unexpected.empty())
            throw ValueFailure("dictionary contains unexpected keys: " + unexpected);
    }

    std::string repr() const override {
        CallForm form("validate_structure");
        if (schema_) form.option("schema", schema_literal());
        // allow_extra is printed only when true and required only when false, each as the value
        // first given.
        return form.option_if(allow_extra_, "allow_extra", allow_extra_given_)
            .option_if(!required_, "required", required_given_)
            .str();
    }

private:
    bool is_schema_key(const Value& key) const {
        return std::any_of(schema_->begin(), schema_->end(),
                           [&key = key](const auto& e) { return e.first == key; });
    }

    std::string schema_literal() const {
        std::string out = "{";
        // A size above 1 means something already follows the opening brace, so the separator goes
        // only between entries.
        for (const auto& [key, checker] : *schema_)
            out += (out.size() > 1 ? ", " : "") + typegate::repr(key) + ": " + checker->repr();
        return out + "}";
    }

    std::optional<StructureSchema> schema_;
    Value allow_extra_given_, required_given_;
    bool allow_extra_ = false;
    bool required_ = true;
};

}  // namespace

CheckerPtr validate_mapping(const Value& value, const MappingOptions& options) {
    return check_or_make<MappingChecker>(value, mappings_marker(), options);
}
CheckerPtr validate_mapping(const MappingOptions& options) {
    return validate_mapping(mappings_marker(), options);
}

CheckerPtr validate_structure(const Value& value, const StructureOptions& options) {
    return check_or_make<StructureChecker>(value, mappings_marker(), options);
}
CheckerPtr validate_structure(const StructureOptions& options) {
    return validate_structure(mappings_marker(), options);
}

}  // namespace typegate
