// place/ may not take from write/.
#pragma once
#include "engine/write/b.h"
