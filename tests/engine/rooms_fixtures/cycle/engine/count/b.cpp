#include "engine/count/b.h"

#include "engine/count/a.h"
