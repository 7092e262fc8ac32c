// Checkers of calendar dates and date-times.
#pragma once

#include "typegate/checker.hpp"
#include "typegate/value.hpp"

namespace typegate {

// This module's "no value given" marker, made once: the default value of its checkers.
const Value& dates_marker();

// A date; a date-time is never a date here.
CheckerPtr validate_date(const Value& value = dates_marker(), const RequiredOption& options = {});
CheckerPtr validate_date(const RequiredOption& options);

// A date-time with a time zone.
CheckerPtr validate_datetime(const Value& value = dates_marker(),
                             const RequiredOption& options = {});
CheckerPtr validate_datetime(const RequiredOption& options);

}  // namespace typegate
