#include "platform/numeric_entry.h"
