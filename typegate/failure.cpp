/*
 * Re-raises a caught failure with a context prefix. The new exception is chosen by exact dynamic
 * type through typeid, so a subclass of one of the three kinds falls through to the plain rethrow.
 */
#include "failure.hpp"

#include <typeinfo>

namespace typegate {

void rethrow_in_context(const Failure& failure, const std::string& context) {
    const std::type_info& kind = typeid(failure);
    const std::string message = context + ": " + failure.what();
    if (kind == typeid(TypeFailure)) throw TypeFailure(message, std::current_exception());
    if (kind == typeid(ValueFailure)) throw ValueFailure(message, std::current_exception());
    if (kind == typeid(KeyFailure)) throw KeyFailure(message, std::current_exception());
    throw;
}

}  // namespace typegate
