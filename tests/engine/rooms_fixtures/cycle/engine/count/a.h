#pragma once
#include "engine/count/b.h"
