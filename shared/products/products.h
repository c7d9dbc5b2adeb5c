// The product catalogue and web links of the maker's shared library.
#pragma once

#include "shared/products/appfacts.h"
#include "shared/products/catalogue.h"
#include "shared/products/installfolder.h"
#include "shared/products/weblinks.h"
