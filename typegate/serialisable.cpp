/*
 * Walks a value recursively and throws TypeFailure on the first optional-argument marker it finds.
 * It looks inside lists, sets, tuples, and both the keys and the values of maps; every other kind
 * is accepted without a further look.
 */
#include "serialisable.hpp"

#include "failure.hpp"

namespace typegate {

void check_serialisable(const Value& value) {
    switch (value.kind()) {
        case Kind::marker:
            throw TypeFailure("cannot serialise the optional-argument marker <optional>");
        case Kind::list:
            for (const auto& item : value.as<List>()) check_serialisable(item);
            return;
        case Kind::set:
            for (const auto& item : value.as<Set>().items) check_serialisable(item);
            return;
        case Kind::tuple:
            for (const auto& item : value.as<Tuple>().items) check_serialisable(item);
            return;
        case Kind::map:
            for (const auto& entry : value.as<Map>().entries) {
                check_serialisable(entry.key);
                check_serialisable(entry.value);
            }
            return;
        default:
            return;
    }
}

}  // namespace typegate
