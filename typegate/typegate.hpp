// The value-checker library: everything a caller needs, through one header.
#pragma once

#include "typegate/checker.hpp"
#include "typegate/dates.hpp"
#include "typegate/failure.hpp"
#include "typegate/mappings.hpp"
#include "typegate/numbers.hpp"
#include "typegate/sequences.hpp"
#include "typegate/serialisable.hpp"
#include "typegate/strings.hpp"
#include "typegate/value.hpp"
